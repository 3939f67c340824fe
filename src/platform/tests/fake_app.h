// An application handle for tests: records what commands ask of the framework.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/command_error.h"
#include "platform/framework.h"

namespace kivo::testing {

class FakeApp : public platform::AppHandle {
 public:
  void request_exit(int code) override {
    std::lock_guard g(lock);
    exit_code = code;
  }
  void emit_all(std::string event, nlohmann::ordered_json payload) override {
    std::lock_guard g(lock);
    events.emplace_back(std::move(event), std::move(payload));
  }
  void run_on_main(std::function<void()> work) override { work(); }
  std::string local_data_dir() const override { return "/tmp/kivo-test-data"; }

  std::mutex lock;
  std::optional<int> exit_code;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
};

// Makes a call and waits for its one answer, from whichever thread gives it.
class CallRecorder {
 public:
  platform::CommandCall make(std::string name, platform::CommandBody body, platform::AppHandle* app) {
    return platform::CommandCall{std::move(name), std::move(body), "main", app,
                                 platform::Responder([this](platform::InvokeReply reply) {
                                   std::lock_guard g(lock_);
                                   replies_.push_back(std::move(reply));
                                   ++count_;
                                   done_.notify_all();
                                 })};
  }
  platform::InvokeReply wait() {
    std::unique_lock g(lock_);
    done_.wait(g, [this] { return !replies_.empty(); });
    return replies_.front();
  }
  int count() {
    std::lock_guard g(lock_);
    return count_;
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  std::vector<platform::InvokeReply> replies_;
  int count_ = 0;
};

// Runs a handler on this thread, past the dispatcher, and answers its reply; a CommandError it
// throws becomes the error reply, as the dispatcher makes it.
inline platform::InvokeReply answer_directly(platform::InvokeReply (*handler)(platform::CommandCall&),
                                             platform::AppHandle* app, std::string name,
                                             platform::CommandBody body) {
  CallRecorder recorder;
  auto call = recorder.make(std::move(name), std::move(body), app);
  try {
    return handler(call);
  } catch (const CommandError& e) {
    return platform::InvokeReply::error(e.what());
  }
}

inline platform::CommandBody json_body(nlohmann::json value) { return {false, std::move(value), {}}; }
inline platform::CommandBody raw_body(platform::Bytes bytes) { return {true, nullptr, std::move(bytes)}; }

}  // namespace kivo::testing

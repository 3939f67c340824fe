// An audio input device of the test's making: its configuration, which step fails, and a
// capture thread that delivers the blocks the test queues.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_input.h"

namespace kivo::testing {

// Shared by the test, the device and every stream it builds; setting one of the error strings
// makes the matching step fail with that text.
struct FakeInput {
  platform::InputConfig config{2, 48000, "i16"};
  std::optional<std::string> config_error, build_error, play_error;

  // Blocks of i16 samples for the capture thread; a block of nullopt is a stream error.
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::optional<std::vector<std::int16_t>>> queue;
  // Counted only for blocks handed to an i16 callback.
  std::atomic<int> delivered{0};
  // Lets a test check that each capture thread has ended once its stream was destroyed.
  std::atomic<int> threads_running{0};

  void send(std::optional<std::vector<std::int16_t>> block) {
    std::lock_guard g(lock);
    queue.push_back(std::move(block));
    changed.notify_all();
  }
  // Waits until the capture thread has taken every queued block.
  void drain() {
    std::unique_lock g(lock);
    changed.wait(g, [&] { return queue.empty() && taken_all; });
  }
  // False from when the capture thread pops a block until its callback returns, so drain waits for
  // the delivery as well as the pop; read and written under lock.
  bool taken_all = true;
};

class FakeStream : public platform::InputStream {
 public:
  FakeStream(std::shared_ptr<FakeInput> input, platform::OnInput on_input, platform::OnStreamError on_error)
      : input_(std::move(input)), on_input_(std::move(on_input)), on_error_(std::move(on_error)) {}
  // Sets stop_ under the shared lock and wakes the thread before joining, so the destructor
  // returns only after run has left and no callback is running.
  ~FakeStream() override {
    {
      std::lock_guard g(input_->lock);
      stop_ = true;
      input_->changed.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }
  bool play(std::string& error) override {
    if (input_->play_error) {
      error = *input_->play_error;
      return false;
    }
    // The thread captures this, so it must be joined before the members die, which the destructor
    // does.
    thread_ = std::thread([this] { run(); });
    return true;
  }

 private:
  void run() {
    ++input_->threads_running;
    std::unique_lock g(input_->lock);
    while (true) {
      // stop_ wins over a nonempty queue, so blocks still queued when the stream is destroyed are
      // never delivered.
      input_->changed.wait(g, [&] { return stop_ || !input_->queue.empty(); });
      if (stop_) break;
      auto block = std::move(input_->queue.front());
      input_->queue.pop_front();
      input_->taken_all = false;
      // Unlocked around the callback so the test can send or drain meanwhile, and a slow callback
      // does not hold them up.
      g.unlock();
      bool failed = !block;
      if (failed) on_error_("The requested device is no longer available. For example, it has been unplugged.");
      else std::visit([&](const auto& cb) { deliver(cb, *block); }, on_input_);
      g.lock();
      input_->taken_all = true;
      input_->changed.notify_all();
      // The thread then idles until destruction rather than exiting, so threads_running still
      // counts it.
      if (failed) {
        // After a stream error nothing more arrives.
        input_->changed.wait(g, [&] { return stop_; });
        break;
      }
    }
    --input_->threads_running;
  }
  void deliver(const platform::OnInputI16& cb, const std::vector<std::int16_t>& block) {
    cb(block);
    ++input_->delivered;
  }
  // Only an i16 callback receives blocks; for any other variant this overload drops them and
  // delivered stays unchanged.
  template <class Other>
  void deliver(const Other&, const std::vector<std::int16_t>&) {}

  std::shared_ptr<FakeInput> input_;
  platform::OnInput on_input_;
  platform::OnStreamError on_error_;
  std::thread thread_;
  bool stop_ = false;
};

class FakeDevice : public platform::InputDevice {
 public:
  explicit FakeDevice(std::shared_ptr<FakeInput> input) : input_(std::move(input)) {}
  std::optional<platform::InputConfig> default_input_config(std::string& error) override {
    if (input_->config_error) {
      error = *input_->config_error;
      return std::nullopt;
    }
    return input_->config;
  }
  std::unique_ptr<platform::InputStream> build_input_stream(const platform::InputConfig&, platform::OnInput on_input,
                                                            platform::OnStreamError on_error, std::string& error) override {
    if (input_->build_error) {
      error = *input_->build_error;
      return nullptr;
    }
    // Each stream shares this FakeInput, so the test's queue feeds whichever stream is playing.
    return std::make_unique<FakeStream>(input_, std::move(on_input), std::move(on_error));
  }

 private:
  std::shared_ptr<FakeInput> input_;
};

}  // namespace kivo::testing

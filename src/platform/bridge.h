// Engine-neutral types of the page bridge: one command call from a page and its one answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivo::platform {

class AppHandle;

using Bytes = std::vector<std::uint8_t>;

// What a page sent: the JSON text of an object, or a raw byte body.
struct CommandBody {
  bool raw = false;
  nlohmann::json json;  // when !raw; a body that is not valid JSON arrives as null
  Bytes bytes;          // when raw
};

// The answer of a call: the text of one JSON value, raw bytes, or an error text.
struct InvokeReply {
  enum class Kind { json, bytes, error };
  Kind kind = Kind::json;
  std::string text;  // JSON text, or the error text
  Bytes bytes;

  static InvokeReply json_text(std::string text) { return {Kind::json, std::move(text), {}}; }
  static InvokeReply json(const nlohmann::json& value) {
    return json_text(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  static InvokeReply null() { return json_text("null"); }
  static InvokeReply raw(Bytes bytes) { return {Kind::bytes, {}, std::move(bytes)}; }
  static InvokeReply error(std::string text) { return {Kind::error, std::move(text), {}}; }
};

// A one-shot answer channel. It may be used from any thread; an answer is sent exactly once.
// A responder dropped without answering answers with an error, so no page call hangs.
class Responder {
 public:
  using Send = std::function<void(InvokeReply)>;
  Responder() = default;
  explicit Responder(Send send) : send_(std::move(send)) {}
  Responder(Responder&& other) noexcept : send_(std::exchange(other.send_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      abandon();
      send_ = std::exchange(other.send_, nullptr);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { abandon(); }

  void respond(InvokeReply reply) {
    if (auto send = std::exchange(send_, nullptr)) send(std::move(reply));
  }
  bool answered() const { return !send_; }

 private:
  void abandon() {
    if (send_) respond(InvokeReply::error("the command ended without an answer"));
  }
  Send send_;
};

struct CommandCall {
  std::string name;
  CommandBody body;
  std::string window_label;
  AppHandle* app = nullptr;
  Responder responder;
};

}  // namespace kivo::platform

// Engine-neutral types of the page bridge: one command call from a page and its one answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/raw_bytes.h"

namespace kivo::platform {

class AppHandle;

// What a page sent: the JSON text of an object, or a raw byte body.
struct CommandBody {
  bool raw = false;
  nlohmann::json json;  // when !raw; a body that is not valid JSON arrives as null
  RawBytes bytes;       // when raw; may be lent out of the page's shared buffer
};

// The answer of a call: the text of one JSON value, raw bytes, or an error text.
struct InvokeReply {
  enum class Kind { json, bytes, error };
  Kind kind = Kind::json;
  std::string text;  // JSON text, or the error text
  RawBytes bytes;

  static InvokeReply json_text(std::string text) { return {Kind::json, std::move(text), {}}; }
  static InvokeReply json(const nlohmann::json& value) {
    return json_text(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  static InvokeReply null() { return json_text("null"); }
  static InvokeReply raw(RawBytes bytes) { return {Kind::bytes, {}, std::move(bytes)}; }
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

// Room of `size` bytes for a raw answer that the calling page reads straight out of a buffer
// lent to it; nothing when the page takes answers of that size the plain way.
using AnswerRoom = std::function<std::optional<RawBytes>(std::size_t size)>;

struct CommandCall {
  std::string name;
  CommandBody body;
  std::string window_label;
  AppHandle* app = nullptr;
  Responder responder;
  AnswerRoom answer_room;  // unset: every raw answer is a vector of its own
};

}  // namespace kivo::platform

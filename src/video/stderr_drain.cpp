/*
 * Drains a child's error output into a string on a thread of its own; collect hands the text over
 * once the pipe has ended, and destruction cancels a read still pending.
 */
#include "video/stderr_drain.h"

#include <array>

#include "platform/base/invariant.h"

namespace kivo {

// reader_ is declared last, so the thread starts only after pipe_, stop_ and text_ exist.
StderrDrain::StderrDrain(GInputStream* pipe)
    : pipe_(add_ref(pipe)), stop_(g_cancellable_new()), reader_([this] { read_to_end(); }) {}

StderrDrain::~StderrDrain() {
  if (reader_.joinable()) {
    g_cancellable_cancel(stop_.get());
    reader_.join();
  }
}

void StderrDrain::read_to_end() {
  name_this_thread("ffmpeg stderr");
  std::array<char, 4096> chunk;
  for (;;) {
    gssize got = g_input_stream_read(pipe_.get(), chunk.data(), chunk.size(), stop_.get(), nullptr);
    if (got <= 0) return;  // the end, an error or a stop
    text_.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

std::string StderrDrain::collect() {
  if (reader_.joinable()) reader_.join();
  // The thread has been joined by now, so nothing appends to text_ while it is moved out.
  return std::move(text_);
}

}  // namespace kivo

// The managed state of recording: one lock around the one recording, if any, and the takes
// still waiting for their files.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

namespace kivo {

struct Recording;  // the open capture stream and its sample buffer

struct Recorder {
  std::mutex lock;
  std::shared_ptr<Recording> recording;  // shared_ptr: its deleter is fixed where it is made
  // Stopped takes whose file could not be written, oldest first: each keeps its samples until
  // a later stop writes it.
  std::deque<std::shared_ptr<Recording>> unsaved;
};

}  // namespace kivo

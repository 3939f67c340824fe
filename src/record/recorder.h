// The managed state of recording: one lock around the one recording, if any.
#pragma once

#include <memory>
#include <mutex>

namespace kivo {

struct Recording;  // the open capture stream and its sample buffer

struct Recorder {
  std::mutex lock;
  std::shared_ptr<Recording> recording;  // shared_ptr: its deleter is fixed where it is made
};

}  // namespace kivo

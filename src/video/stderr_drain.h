// Reads a child's standard error on a thread of its own from the start, so the child never
// stalls on a full pipe, and keeps every byte for the message of a failure.
#pragma once

#include <string>
#include <thread>

#include <gio/gio.h>

#include "platform/glib_owners.h"

namespace kivo {

class StderrDrain {
 public:
  explicit StderrDrain(GInputStream* pipe);
  StderrDrain(const StderrDrain&) = delete;
  StderrDrain& operator=(const StderrDrain&) = delete;
  ~StderrDrain();  // stops reading at once if the end has not come yet

  // Waits for the end of the pipe (the child and everything holding the pipe has ended) and
  // answers what was read; a read error keeps what came before it. Once only.
  std::string collect();

 private:
  void read_to_end();

  GObjectPtr<GInputStream> pipe_;
  GObjectPtr<GCancellable> stop_;
  std::string text_;
  std::thread reader_;
};

}  // namespace kivo

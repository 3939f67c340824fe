// A PulseAudio server of a test's own, so that a test may choose its default source without
// disturbing the tests that run beside it. The test process talks to it through PULSE_SERVER.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kivo::testing {

class PulseDaemon {
 public:
  // Starts `pulseaudio` with the given modules (each a --load argument) and points this
  // process's sound clients at it. `ok()` tells whether it came up.
  explicit PulseDaemon(const std::vector<std::string>& modules);
  ~PulseDaemon();
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  bool ok() const { return pid_ > 0 && up_; }
  // Runs pactl against this server; true when it exits with 0.
  bool pactl(const std::vector<std::string>& args) const;
  std::string server() const { return "unix:" + (dir_ / "native").string(); }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  bool up_ = false;
};

}  // namespace kivo::testing

// One connection to the PulseAudio server with its own event thread. Every call into the
// connection's objects is made under `Lock`, except from inside its callbacks, which already
// run under it on the event thread.
#pragma once

#include <memory>
#include <string>

#include <pulse/pulseaudio.h>

namespace kivo::platform::pulse {

class Connection {
 public:
  // Null when there is no server to talk to.
  static std::unique_ptr<Connection> open();
  // Ends the connection, then stops and joins the event thread.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }

  // Wakes whoever waits on the loop (from a callback).
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  // Waits (under the lock) until the operation has finished, then lets go of it.
  void finish(pa_operation* op);
  // The context's last error code.
  int last_error() const { return pa_context_errno(context_); }

  class Lock {
   public:
    explicit Lock(Connection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

 private:
  Connection() = default;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace kivo::platform::pulse

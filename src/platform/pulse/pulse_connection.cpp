/*
 * Opens a PulseAudio context on a threaded main loop and blocks until it is ready or has failed,
 * with the state callback waking the waiting thread. Teardown clears that callback and disconnects
 * under the lock, then stops the loop before freeing both.
 */
#include "platform/pulse/pulse_connection.h"

namespace kivo::platform::pulse {

namespace {

void on_context_state(pa_context*, void* self) { static_cast<Connection*>(self)->signal(); }

bool settled(pa_context_state_t state) {
  return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

}  // namespace

std::unique_ptr<Connection> Connection::open() {
  std::unique_ptr<Connection> c(new Connection());
  c->loop_ = pa_threaded_mainloop_new();
  if (!c->loop_) return nullptr;
  c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), "Kivo");
  if (!c->context_) return nullptr;
  pa_context_set_state_callback(c->context_, on_context_state, c.get());
  // Never start a server of our own: no server means no microphone.
  if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
  if (pa_threaded_mainloop_start(c->loop_) < 0) return nullptr;
  // Waiting releases the lock; each state change signals, and the loop rechecks until the context
  // is ready or failed.
  Lock lock(*c);
  while (!settled(pa_context_get_state(c->context_))) pa_threaded_mainloop_wait(c->loop_);
  if (pa_context_get_state(c->context_) != PA_CONTEXT_READY) return nullptr;
  return c;
}

Connection::~Connection() {
  if (context_) {
    Lock lock(*this);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
  }
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (context_) pa_context_unref(context_);
  if (loop_) pa_threaded_mainloop_free(loop_);
}

// Called under the lock; waiting releases it so the event thread can finish the operation.
void Connection::finish(pa_operation* op) {
  if (!op) return;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
  pa_operation_unref(op);
}

}  // namespace kivo::platform::pulse

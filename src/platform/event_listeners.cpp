/*
 * Keeps a count of listeners per event name, so an event stays live until its last listener is
 * removed. The transparent comparator lets lookups by string_view skip building a string.
 */
#include "platform/event_listeners.h"

namespace kivo::platform {

void EventListeners::listen(std::string_view event) {
  auto it = counts_.find(event);
  if (it == counts_.end()) it = counts_.emplace(std::string(event), 0).first;
  ++it->second;
}

void EventListeners::unlisten(std::string_view event) {
  auto it = counts_.find(event);
  // A count that reaches zero is erased, so every stored count stays above zero.
  if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
}

bool EventListeners::listens(std::string_view event) const {
  auto it = counts_.find(event);
  return it != counts_.end() && it->second > 0;
}

}  // namespace kivo::platform

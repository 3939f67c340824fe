// Which events a window's page listens to. The page registers each listener it adds and
// removes; an event goes to a window only while at least one of its listeners is left.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kivo::platform {

class EventListeners {
 public:
  void listen(std::string_view event);
  // One listener fewer; an event with none left, or never listened to, is forgotten.
  void unlisten(std::string_view event);
  bool listens(std::string_view event) const;
  // A new page in the window starts with none: the old page's went with it.
  void clear() { counts_.clear(); }

 private:
  std::map<std::string, int, std::less<>> counts_;
};

}  // namespace kivo::platform

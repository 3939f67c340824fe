#include <cstring>
#include <string>

#include "platform/base/command_error.h"

namespace kivo {

std::string system_error_text(int code) {
  char buffer[256] = {};
  // The GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n'))
    text.pop_back();
  if (text.empty()) return "OS Error " + std::to_string(code) + " (no description)";
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace kivo

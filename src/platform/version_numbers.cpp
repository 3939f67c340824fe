/*
 * Cuts the text at its dots and reads up to three leading parts as numbers.
 */
#include "platform/version_numbers.h"

#include <charconv>

namespace kivo::platform {

std::array<unsigned, 3> version_numbers(std::string_view text) {
  std::array<unsigned, 3> numbers{};
  for (unsigned& number : numbers) {
    auto dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    unsigned value = 0;
    // from_chars reads only leading digits ("0-beta" gives 0); a part that fails or overflows
    // leaves its number at 0.
    if (std::from_chars(part.data(), part.data() + part.size(), value).ec == std::errc()) number = value;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

}  // namespace kivo::platform

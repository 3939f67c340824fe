// The application's version as numbers, for an engine that takes it that way (the web
// engine's automation info).
#pragma once

#include <array>
#include <string_view>

namespace kivo::platform {

// The leading numbers of "major.minor.patch" ("1.0.0" gives 1, 0, 0). A part that is missing
// or does not start with a digit counts as 0; what follows a part's digits is ignored.
std::array<unsigned, 3> version_numbers(std::string_view text);

}  // namespace kivo::platform

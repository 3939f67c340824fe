// Strict UTF-8 validation: what a session frame's text, or a child's error output, must be
// before the page ever sees it.
#pragma once

#include <string_view>

namespace kivo {

// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
// U+0000 is a valid character.
bool is_valid_utf8(std::string_view bytes);

}  // namespace kivo

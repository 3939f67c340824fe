// The tool's version; the program installs each version of the tool in a folder of its own.
#pragma once

namespace mouthcues {

inline constexpr const char* kVersion = "1.0.0";

}  // namespace mouthcues

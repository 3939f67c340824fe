// The raw body of save_file: a 4-byte little-endian path length N, N bytes of UTF-8 path, then
// the file's contents (possibly none).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kivo::files {

struct SaveRequest {
  std::string path;
  std::span<const std::uint8_t> contents;  // a view into the body, not a copy
};

// Nothing when the body is malformed: shorter than 4 bytes, N past its end, or a path that is not
// valid UTF-8. A NUL byte cannot be part of a path, so a path holding one is malformed too.
std::optional<SaveRequest> parse_save_request(std::span<const std::uint8_t> body);

}  // namespace kivo::files

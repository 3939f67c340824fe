// The take file: a mono 16-bit PCM WAV in the temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/command_error.h"
#include "platform/bridge.h"

namespace kivo {

// The 44-byte header followed by the samples, little-endian.
platform::Bytes take_wav(std::span<const std::int16_t> samples, std::uint32_t sample_rate);

// The folder that takes are written to: the system's temporary folder.
std::string take_folder();

// "<folder>/kivo-said-<process id>-<sample count>.wav"
std::string take_path(std::size_t sample_count, const std::string& folder = take_folder());

// Writes the take at its path in `folder` and answers the path. When something at that name
// cannot be replaced (a file of another user, a folder), the take goes to a fresh name beside
// it, "kivo-said-<process id>-<sample count>-<six characters>.wav". When neither can be written
// the answer is the system error's text of the first attempt.
Result<std::string> write_take(std::span<const std::int16_t> samples, std::uint32_t sample_rate,
                               const std::string& folder = take_folder());

}  // namespace kivo

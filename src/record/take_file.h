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

// "<temp>/kivo-said-<process id>-<sample count>.wav"
std::string take_path(std::size_t sample_count);

// Writes the take to its path and answers the path, or the system error's text.
Result<std::string> write_take(std::span<const std::int16_t> samples, std::uint32_t sample_rate);

}  // namespace kivo

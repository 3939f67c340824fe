// How each recognised phone sounds in the recording: how loud it is and where its energy lies
// in frequency.
#pragma once

#include <cstdint>
#include <vector>

#include "mouth_shapes.h"

namespace mouthcues {

// The level of the recording's loud parts: the 95th percentile of the RMS levels of its 10 ms
// frames (0 for a silent or empty recording).
double loud_level(const std::vector<std::int16_t>& samples, std::uint32_t rate);

// The mean frequency of the samples' energy in Hz: the frequency of a pure tone that changes
// from sample to sample as much as they do (0 for silence). A lip release throws its noise low,
// a tongue-tip release or an s throws it high.
double mean_frequency(const std::int16_t* samples, std::size_t count, std::uint32_t rate);

// Sets each phone's `mean_hz` and `level_db` from the samples of its span (the recording
// before any noise floor was added, so exact silence stays silent).
void measure_phones(const std::vector<std::int16_t>& samples, std::uint32_t rate, std::vector<Phone>& phones);

}  // namespace mouthcues

// A faint noise floor under the recording before it is recognised.
#pragma once

#include <cstdint>
#include <vector>

namespace mouthcues {

// The noise's peak as a share of the loudness of the recording's loud parts (the 95th
// percentile of its 10 ms levels): about 40 dB below them.
inline constexpr double kNoiseFloor = 0.025;

// The samples with triangular noise added, the same on every run. The model learned speech
// from recordings that always carry some noise: the exact silence of a synthetic or mixed-down
// voice, in its pauses and inside its stop closures, it hears as odd phones or as silence in
// the middle of a word. A recording that is silent throughout stays silent.
std::vector<std::int16_t> with_noise_floor(const std::vector<std::int16_t>& samples, std::uint32_t rate);

}  // namespace mouthcues

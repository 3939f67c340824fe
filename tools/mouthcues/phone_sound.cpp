/*
 * Measures each recognised phone against the recording it came from. `loud_level` sets a reference
 * from the RMS of 10 ms frames, and `mean_frequency` estimates where a span's energy lies from how
 * much the signal changes between samples. `measure_phones` turns each phone's seconds into sample
 * indices and stores both measures on the phone.
 */
#include "phone_sound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace mouthcues {

namespace {

double rms(const std::int16_t* samples, std::size_t count) {
  double energy = 0;
  for (std::size_t i = 0; i < count; ++i) energy += double(samples[i]) * samples[i];
  return count ? std::sqrt(energy / double(count)) : 0;
}

}  // namespace

double loud_level(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  // The `max` keeps a frame at least one sample long for rates under 100. A trailing part shorter
  // than a frame is left out.
  const std::size_t frame = std::max<std::size_t>(1, rate / 100);
  std::vector<double> levels;
  for (std::size_t at = 0; at + frame <= samples.size(); at += frame) levels.push_back(rms(samples.data() + at, frame));
  if (levels.empty()) return 0;
  // Example: 200 frames give index 190. `nth_element` puts there the value a full sort would,
  // reordering `levels`.
  auto loud = levels.begin() + std::ptrdiff_t(levels.size() * 95 / 100);
  std::nth_element(levels.begin(), loud, levels.end());
  return *loud;
}

double mean_frequency(const std::int16_t* samples, std::size_t count, std::uint32_t rate) {
  // For a tone of angular frequency w the squared step between samples averages
  // (2 - 2 cos w) times its squared value; the same ratio over any sound is read back as w.
  double energy = 0, change = 0;
  for (std::size_t i = 1; i < count; ++i) {
    energy += double(samples[i]) * samples[i];
    double step = double(samples[i]) - samples[i - 1];
    change += step * step;
  }
  if (energy <= 0) return 0;
  // The clamp keeps the `acos` argument within -1 to 1. Example: a ratio of 2 gives acos(0), a
  // quarter of the rate, which is 4000 Hz at 16000 Hz.
  double ratio = std::clamp(change / energy, 0.0, 4.0);
  return std::acos(1 - ratio / 2) * rate / (2 * std::numbers::pi);
}

void measure_phones(const std::vector<std::int16_t>& samples, std::uint32_t rate, std::vector<Phone>& phones) {
  const double loud = loud_level(samples, rate);
  for (auto& phone : phones) {
    auto at = [&](double seconds) {
      // Times are clamped to the samples, so a span past the end is empty.
      return std::min(samples.size(), std::size_t(std::max(0.0, std::round(seconds * rate))));
    };
    std::size_t from = at(phone.start), to = at(phone.end);
    phone.mean_hz = to > from ? mean_frequency(samples.data() + from, to - from, rate) : 0;
    const double level = rms(samples.data() + from, to - from);
    // An empty or silent span, or a silent recording, gets minus infinity.
    phone.level_db = level > 0 && loud > 0 ? 20 * std::log10(level / loud) : -std::numeric_limits<double>::infinity();
  }
}

}  // namespace mouthcues

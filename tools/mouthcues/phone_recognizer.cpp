#include "phone_recognizer.h"

#include <memory>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include "noise_floor.h"

namespace mouthcues {

namespace {

struct ConfigFree {
  void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
struct DecoderFree {
  void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};

// Frames of the model's front end per second (its default frame rate).
constexpr double kFramesPerSecond = 100.0;

}  // namespace

bool recognise_phones(const Samples& samples, const std::string& model_dir, const std::string& phone_lm,
                      std::vector<Phone>& phones, std::string& error) {
  // The library's own progress lines would end up in our error output.
  err_set_logfp(nullptr);

  std::unique_ptr<cmd_ln_t, ConfigFree> config(cmd_ln_init(
      nullptr, ps_args(), TRUE, "-hmm", model_dir.c_str(), "-allphone", phone_lm.c_str(), "-allphone_ci", "yes",
      // A light phone language model: a heavier one trades heard phones for likely ones.
      "-lw", "0.5", "-beam", "1e-20", "-pbeam", "1e-20", "-samprate", "16000",
      // Segment times count every frame only when no frame is dropped as silence.
      "-remove_silence", "no",
      // Exact zeros (a stop's closure in a mixed-down voice) would read as silence; the
      // fixed seed keeps the output the same on every run.
      "-dither", "yes", "-seed", "1", nullptr));
  if (!config) {
    error = "the speech model's settings were refused";
    return false;
  }
  std::unique_ptr<ps_decoder_t, DecoderFree> decoder(ps_init(config.get()));
  if (!decoder) {
    error = "the speech model could not be loaded from " + model_dir;
    return false;
  }

  phones.clear();
  if (samples.mono.empty()) return true;
  const std::vector<std::int16_t> heard = with_noise_floor(samples.mono, samples.rate);
  if (ps_start_utt(decoder.get()) < 0 ||
      ps_process_raw(decoder.get(), heard.data(), heard.size(), FALSE, TRUE) < 0 ||
      ps_end_utt(decoder.get()) < 0) {
    error = "the speech could not be recognised";
    return false;
  }
  for (ps_seg_t* seg = ps_seg_iter(decoder.get()); seg; seg = ps_seg_next(seg)) {
    int first = 0, last = 0;
    ps_seg_frames(seg, &first, &last);
    const char* name = ps_seg_word(seg);
    phones.push_back({name ? name : "SIL", first / kFramesPerSecond, (last + 1) / kFramesPerSecond});
  }
  return true;
}

}  // namespace mouthcues

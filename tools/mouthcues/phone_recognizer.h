// Phone recognition with pocketsphinx: context-independent phones in all-phone mode, which
// runs several times faster than real time where whole-word recognition does not.
#pragma once

#include <string>
#include <vector>

#include "mouth_shapes.h"
#include "wav_file.h"

namespace mouthcues {

// The phones of the recording with their times, using the acoustic model in `model_dir` and
// the phone language model `phone_lm`. False with the reason when the model cannot be loaded
// or the recognition fails.
bool recognise_phones(const Samples& samples, const std::string& model_dir, const std::string& phone_lm,
                      std::vector<Phone>& phones, std::string& error);

}  // namespace mouthcues

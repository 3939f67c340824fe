// Which mouths fit each espeak-ng English phoneme.
#pragma once

#include <string>

namespace lipsync_accuracy {

// The letters of the mouths that fit the phoneme ("X" for a pause), or nullptr for a
// phoneme the table does not know.
const char* mouths_for(const std::string& phoneme);

}  // namespace lipsync_accuracy

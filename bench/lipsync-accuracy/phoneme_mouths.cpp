#include "phoneme_mouths.h"

#include <string_view>
#include <utility>

namespace lipsync_accuracy {

namespace {

// espeak-ng's English phonemes (en-us and en-gb voices) and the mouths an animator would
// accept for them. A mouth letter's drawing: A lips pressed, B teeth together, C open,
// D wide open, E slightly rounded, F puckered, G lip on teeth, H tongue up, X rest.
constexpr std::pair<std::string_view, const char*> kPhonemeMouths[] = {
    // Lips meet for all three; nothing else shows a closure.
    {"p", "A"}, {"b", "A"}, {"m", "A"}, {"m-", "A"},
    // Top teeth on the lower lip; B is what the basic shapes draw instead.
    {"f", "GB"}, {"v", "GB"},
    // Tongue and teeth do the work: the jaw nearly closed, or still open from the vowel.
    {"t", "BC"}, {"d", "BC"}, {"t#", "BC"}, {"d#", "BC"}, {"t2", "BC"}, {"d2", "BC"}, {"?", "BC"},
    {"n", "BC"}, {"n-", "BC"}, {"s", "BC"}, {"z", "BC"}, {"T", "BC"}, {"D", "BC"}, {"j", "BC"},
    {";", "BC"},  // the y-glide espeak-ng puts between two vowels
    {"k", "BC"}, {"g", "BC"}, {"N", "BC"}, {"x", "BC"},
    // The hushing sounds push the lips forward.
    {"S", "BF"}, {"Z", "BF"}, {"tS", "BF"}, {"dZ", "BF"},
    // h is breath: the mouth is already shaped for the vowel it leads into.
    {"h", "BCDEF"},
    // Tongue raised behind the teeth; C is what the basic shapes draw instead.
    {"l", "HC"}, {"l/", "HC"}, {"l/2", "HC"}, {"@L", "HC"}, {"L", "HC"},
    // English r rounds the lips a little.
    {"r", "EBF"}, {"r-", "EBF"}, {"r/", "EBF"}, {"*", "BC"},
    // w is the most puckered sound there is.
    {"w", "F"},
    // Spread, near-closed front vowels: bee, bit, happy.
    {"i:", "BC"}, {"i", "BC"}, {"I", "BC"}, {"I#", "BC"}, {"I2", "BC"}, {"i@", "BC"}, {"i@3", "BC"},
    // Open front vowels: men, bat.
    {"E", "CD"}, {"e", "CD"}, {"a", "CD"}, {"a#", "CD"}, {"e@", "CD"}, {"eI", "CB"},
    // Central, weak vowels: little jaw.
    {"@", "BC"}, {"@2", "BC"}, {"@5", "BC"}, {"@-", "BC"}, {"V", "CD"},
    // Wide open: father, car.
    {"A:", "DC"}, {"A@", "DC"}, {"aa", "DC"}, {"A", "DC"},
    // Slightly rounded: off, bird, the r-coloured schwa.
    {"O:", "ED"}, {"O", "ED"}, {"O2", "ED"}, {"O@", "ED"}, {"o@", "EF"}, {"0", "ED"}, {"3:", "EC"}, {"3", "EC"}, {"VR", "EC"},
    // Puckered: you, book, show.
    {"u:", "F"}, {"U", "FE"}, {"U@", "FE"}, {"oU", "FE"}, {"@U", "FE"}, {"oU#", "FE"},
    // Diphthongs pass from one shape to another; both ends fit.
    {"aI", "DCB"}, {"aI@", "DCB"}, {"aI3", "DCE"}, {"aU", "DCF"}, {"OI", "EFB"},
};

}  // namespace

const char* mouths_for(const std::string& phoneme) {
  if (!phoneme.empty() && phoneme[0] == '_') return "X";
  for (const auto& [name, mouths] : kPhonemeMouths)
    if (name == phoneme) return mouths;
  return nullptr;
}

}  // namespace lipsync_accuracy

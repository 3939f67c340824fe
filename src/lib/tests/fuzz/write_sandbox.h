// Confines what this process, its threads started later and its children may write to a few
// folders (Linux Landlock): the fuzzed calls save files at any path the input names.
#pragma once

#include <string>
#include <vector>

namespace kivo::fuzzing {

// False when the system cannot confine writes (no Landlock); nothing is confined then.
bool confine_writes_to(const std::vector<std::string>& folders);

}  // namespace kivo::fuzzing

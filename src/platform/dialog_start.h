// Where a folder dialog starts. Left to itself GTK's opens on the recently used files, where no
// folder can be picked and a typed path leaves the accept button greyed.
#pragma once

#include <string>
#include <string_view>

namespace kivo::platform {

// The folder `wanted` names when it is an existing folder given as an absolute path, else the
// user's pictures folder (`pictures`, or "Pictures" in `home`) when it exists, else `home`.
std::string folder_dialog_start(std::string_view wanted, std::string_view pictures, std::string_view home);

}  // namespace kivo::platform

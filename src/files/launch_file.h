// The document the program was started with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kivo::files {

// `arguments` are the process's arguments after the program's name. Arguments beginning with '-'
// are passed over; the first other one decides, even when empty: it is answered exactly as given
// when it names an existing file that is not a folder (links followed), else nothing is. An
// argument that is not valid UTF-8 cannot travel to the page unchanged, so it answers nothing.
std::optional<std::string> launch_file_of(const std::vector<std::string>& arguments);

}  // namespace kivo::files

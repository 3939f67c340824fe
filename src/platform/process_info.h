// Facts about the running process that the system keeps.
#pragma once

#include <string>
#include <vector>

namespace kivo::platform {

// The process's arguments after the program's name, as the system gave them.
std::vector<std::string> command_line_arguments();

// The folder that holds the running executable.
std::string executable_dir();

}  // namespace kivo::platform

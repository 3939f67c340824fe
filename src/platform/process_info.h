// Facts about the running process that the system keeps.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace kivo::platform {

// The process's arguments after the program's name, as the system gave them.
std::vector<std::string> command_line_arguments();

// The folder that holds the running executable; empty, with `error` set, when the system
// cannot tell.
std::string executable_dir(std::error_code& error);

}  // namespace kivo::platform

/*
 * Reads process facts from the /proc filesystem: the argument list from the NUL-separated cmdline
 * file, and the executable's folder from the parent of the exe link.
 */
#include "platform/process_info.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <filesystem>

namespace kivo::platform {

std::vector<std::string> command_line_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  // The first entry is the program's name; an empty or unreadable file leaves no arguments.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::string executable_dir(std::error_code& error) {
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.parent_path().string();
}

}  // namespace kivo::platform

// The lip-sync tool's files as the executable carries them, and where they go on install.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kivo {

struct LipSyncFile {
  std::string_view name;  // relative to the install folder, parts separated by "/"
  std::span<const std::uint8_t> data;
  bool executable = false;
};

struct LipSyncTool {
  std::string_view folder;   // the install folder's name: the tool's version and a digest
  std::string_view program;  // the tool's file, relative to the install folder
  std::span<const LipSyncFile> files;
};

// The tool and its model, compiled in by the build.
const LipSyncTool& lip_sync_tool();

}  // namespace kivo

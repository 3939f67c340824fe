// Saving a whole file so that the target is always either the old file or the new one: the
// bytes go to "<name>.saving" beside the target, are flushed to the disk, and a rename puts them
// in place in one step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/retry_policy.h"
#include "platform/base/command_error.h"

namespace kivo::files {

// Renames `from` over `to`; answers 0 or the errno of the failure.
using RenameFile = std::function<int(const std::string& from, const std::string& to)>;

int rename_over(const std::string& from, const std::string& to);

// The steps a test may replace; the program uses these values.
struct AtomicWriteSteps {
  RetryPolicy rename_retry = rename_retry_policy();
  RenameFile rename = rename_over;
};

// The temporary file of a save to `target`: its last component with ".saving" appended, in the
// same folder. Nothing when the target has no file name of its own (empty, or ending in a
// separator, "." or "..").
std::optional<std::string> saving_path_for(std::string_view target);

// Nothing on success, else the first failure met (a system error's text, or "failed to write
// whole buffer"). A failed save removes its temporary file and leaves the target as it was.
std::optional<Failure> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);
std::optional<Failure> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                             const AtomicWriteSteps& steps);

}  // namespace kivo::files

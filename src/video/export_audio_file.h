// The soundtrack of a video export, written where ffmpeg can read it.
#pragma once

#include <string>

#include "platform/base/command_error.h"
#include "platform/bridge.h"

namespace kivo {

// Writes `bytes` into a new file named by `pattern`, whose six X characters before its last
// `suffix_length` characters become a name nobody holds (mkostemps); answers the name, or the
// system error's text with nothing left behind.
Result<std::string> write_new_file(const std::string& pattern, int suffix_length, const platform::Bytes& bytes);

// Writes `bytes` at `path` through a scratch file beside it that is renamed over the path, so
// whatever was at the path (a file, a link) is replaced and never written through. Answers the
// path, or the system error's text.
Result<std::string> replace_file(const std::string& path, const platform::Bytes& bytes);

// Writes `wav` at "<temporary folder>/kivo-export-<process id>-<n>.wav", n counting the calls
// from 1, creating or replacing the file, and answers the path; a failure answers the system
// error's text. One name per export: replacing a job, which deletes its soundtrack, never
// touches the next one's.
Result<std::string> write_export_audio(const platform::Bytes& wav);

// True once for a path that write_export_audio answered: the job that claims it deletes it.
// Any other path the page names is only read, never deleted.
bool claim_export_audio(const std::string& path);

}  // namespace kivo

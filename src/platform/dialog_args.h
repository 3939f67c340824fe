// The page's arguments of the message, open and save dialogs, read as leniently as every
// framework call's (what is missing or mistyped takes its default) and bounded, before any
// toolkit sees them.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivo::platform {

// At most this many filters, and this many extensions in each, are read.
inline constexpr std::size_t kMaxFileFilters = 32;
inline constexpr std::size_t kMaxFilterExtensions = 32;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
  bool save = false;
  bool folder = false;  // an open dialog that picks a folder
  std::string title;
  std::vector<FileFilter> filters;  // a filter that is no object is left out
  std::string default_path;         // a folder when absolute, and the proposed name of a save
};

FileDialogRequest file_dialog_request(const nlohmann::json& args, bool save);

struct MessageDialogRequest {
  enum class Kind { info, warning, error };
  Kind kind = Kind::info;
  std::string title;
  std::string message;
  std::string ok_label;
  std::string cancel_label;
  bool ok_cancel = false;  // OK and Cancel; else OK alone
};

MessageDialogRequest message_dialog_request(const nlohmann::json& args);

}  // namespace kivo::platform

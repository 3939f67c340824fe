/*
 * Turns a page's JSON arguments into open, save and message dialog requests. The framework
 * argument readers give each missing or mistyped field its default, and the filter lists are cut
 * to their caps.
 */
#include "platform/dialog_args.h"

#include "platform/framework_args.h"

namespace kivo::platform {

FileDialogRequest file_dialog_request(const nlohmann::json& args, bool save) {
  FileDialogRequest request;
  request.save = save;
  // A save dialog ignores "directory", so it never picks a folder.
  request.folder = !save && flag_arg(args, "directory", false);
  request.title = text_arg(args, "title", save ? "Save" : "Open");
  // Entries that are not objects are skipped, and extensions that are not strings are dropped, so
  // each kept filter holds only strings.
  for (const auto& f : list_arg(args, "filters", kMaxFileFilters)) {
    if (!f.is_object()) continue;
    FileFilter filter{text_arg(f, "name"), {}};
    for (const auto& extension : list_arg(f, "extensions", kMaxFilterExtensions))
      if (extension.is_string()) filter.extensions.push_back(extension.get<std::string>());
    request.filters.push_back(std::move(filter));
  }
  request.default_path = text_arg(args, "defaultPath");
  return request;
}

MessageDialogRequest message_dialog_request(const nlohmann::json& args) {
  MessageDialogRequest request;
  std::string kind = text_arg(args, "kind", "info");
  // Any kind other than "error" or "warning", including an unknown one, shows as info.
  request.kind = kind == "error"     ? MessageDialogRequest::Kind::error
                 : kind == "warning" ? MessageDialogRequest::Kind::warning
                                     : MessageDialogRequest::Kind::info;
  request.title = text_arg(args, "title", "Kivo");
  request.message = text_arg(args, "message");
  request.ok_label = text_arg(args, "okLabel", "OK");
  request.cancel_label = text_arg(args, "cancelLabel", "Cancel");
  // Only the exact text "okCancel" gives two buttons; any other value gives OK alone.
  request.ok_cancel = text_arg(args, "buttons", "ok") == "okCancel";
  return request;
}

}  // namespace kivo::platform

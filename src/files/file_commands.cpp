#include "files/file_commands.h"

#include "files/atomic_write.h"
#include "files/launch_file.h"
#include "files/retrying_read.h"
#include "files/save_request.h"
#include "files/show_in_folder.h"
#include "platform/args.h"
#include "platform/process_info.h"
#include "platform/replies.h"

namespace kivo {

using platform::InvokeReply;

InvokeReply launch_file(platform::CommandCall&) {
  std::optional<std::string> path = files::launch_file_of(platform::command_line_arguments());
  return path ? InvokeReply::json(nlohmann::json(*path)) : InvokeReply::null();
}

InvokeReply save_file(platform::CommandCall& call) {
  // Written from where the body lies: a large document is not copied on its way to the disk.
  std::optional<files::SaveRequest> request = files::parse_save_request(raw_body(call));
  if (!request) return InvokeReply::error("malformed save request");
  if (auto failure = files::write_file_atomically(request->path, request->contents))
    return InvokeReply::error(failure->text);
  return InvokeReply::null();
}

InvokeReply open_file(platform::CommandCall& call) {
  auto path = required_arg<std::string>(call, "path");
  // Read straight into the room the page will read the answer from, where the call offers it.
  Result<platform::RawBytes> read =
      files::read_file_into(path, [&call](std::size_t size) { return answer_room(call, size); });
  if (auto* failure = std::get_if<Failure>(&read)) return InvokeReply::error(failure->text);
  return InvokeReply::raw(std::move(std::get<platform::RawBytes>(read)));
}

InvokeReply show_in_folder(platform::CommandCall& call) {
  auto path = required_arg<std::string>(call, "path");
  if (auto failure = files::show_file_in_folder(path)) return InvokeReply::error(failure->text);
  return InvokeReply::null();
}

}  // namespace kivo

/*
 * Tests the file commands end to end through dispatch_command with a fake app, calling them as the
 * page does. The cases cover save_file's raw body, open_file's reads into lent room, the system
 * error texts that failures answer, the dispatcher's checks of the path argument, and launch_file
 * ignoring whatever it is given. Every call must answer exactly once before the dispatcher
 * returns.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "files/file_commands.h"
#include "files/tests/file_helpers.h"
#include "lib/commands.h"
#include "platform/process_info.h"
#include "platform/tests/fake_app.h"

namespace kivo {
namespace {

using files::testing::ByteVector;
using files::testing::exists;
using files::testing::pattern;
using files::testing::read_bytes;
using files::testing::TempFolder;
using files::testing::text_bytes;
using files::testing::write_bytes;
using platform::InvokeReply;
using testing::CallRecorder;
using testing::FakeApp;
using testing::json_body;
using testing::raw_body;

// Calls a command through the dispatcher, as the page does, and answers its one reply.
InvokeReply call(const std::string& name, platform::CommandBody body, platform::AnswerRoom room = {}) {
  FakeApp app;
  CallRecorder recorder;
  auto call = recorder.make(name, std::move(body), &app);
  call.answer_room = std::move(room);
  EXPECT_TRUE(dispatch_command(call));
  // A count of one straight after dispatch shows the command answered synchronously, so wait only
  // collects that reply.
  EXPECT_EQ(recorder.count(), 1) << name << " answers before the dispatcher returns";
  return recorder.wait();
}

ByteVector save_request(const std::string& path, const ByteVector& contents) {
  ByteVector rest = text_bytes(path);
  rest.insert(rest.end(), contents.begin(), contents.end());
  // Only the path's byte count is the prefix, so the contents run from the end of the path to the
  // end of the body.
  return files::testing::length_prefixed(static_cast<std::uint32_t>(path.size()), rest);
}

void expect_error(const InvokeReply& reply, const std::string& text) {
  EXPECT_EQ(reply.kind, InvokeReply::Kind::error);
  EXPECT_EQ(reply.text, text);
}

void expect_null(const InvokeReply& reply) {
  EXPECT_EQ(reply.kind, InvokeReply::Kind::json) << reply.text;
  EXPECT_EQ(reply.text, "null");
}

TEST(SaveFile, SavesTheBodysContentsAndTheyReadBackThroughOpenFile) {
  TempFolder folder;
  const std::pair<const char*, ByteVector> cases[] = {
      {"empty.kivo", {}}, {"walk.kivo", pattern(2'000'000, 7)}, {"t\xC3\xA9st.png", text_bytes("\x89PNG")}};
  for (const auto& [name, contents] : cases) {
    std::string target = folder.file(name);
    // save_file answers JSON null on success, and the same bytes must then come back through
    // open_file.
    expect_null(call("save_file", raw_body(save_request(target, contents))));
    EXPECT_EQ(read_bytes(target), contents) << name;
    InvokeReply read = call("open_file", json_body({{"path", target}}));
    EXPECT_EQ(read.kind, InvokeReply::Kind::bytes) << read.text;
    EXPECT_EQ(read.bytes, contents) << name;
  }
}

// Room lent out of one buffer of the test's own, as the bridge lends it out of the page's.
struct LentRoom {
  std::vector<std::uint8_t> memory;
  std::vector<std::size_t> asked;
  // Room is lent only when the asked size fits the test's buffer; otherwise nothing is answered,
  // and the bytes must still arrive through memory that is not lent.
  platform::AnswerRoom room() {
    return [this](std::size_t size) -> std::optional<platform::RawBytes> {
      asked.push_back(size);
      if (size > memory.size()) return std::nullopt;
      // The view covers the front of the buffer with a fresh Lender, so a lent answer's data
      // starts at memory.data().
      return platform::RawBytes({memory.data(), size}, std::make_shared<platform::Lender>());
    };
  }
};

TEST(OpenFile, ReadsStraightIntoRoomTheCallLends) {
  TempFolder folder;
  LentRoom lent{std::vector<std::uint8_t>(3'000'000)};
  // The sizes 2,000,000 and 3,000,001 straddle the 3,000,000-byte buffer: the first is read into
  // it, and the second is one byte too large and is read elsewhere.
  const std::pair<const char*, ByteVector> cases[] = {{"fits.kivo", pattern(2'000'000, 3)},
                                                      {"too-large.kivo", pattern(3'000'001, 4)}};
  for (const auto& [name, contents] : cases) {
    write_bytes(folder.file(name), contents);
    InvokeReply read = call("open_file", json_body({{"path", folder.file(name)}}), lent.room());
    ASSERT_EQ(read.kind, InvokeReply::Kind::bytes) << read.text;
    EXPECT_EQ(read.bytes, contents) << name;
    EXPECT_EQ(read.bytes.lent(), contents.size() <= lent.memory.size()) << name;
    if (read.bytes.lent()) {
      EXPECT_EQ(read.bytes.data(), lent.memory.data());
    }
  }
  // Each read asks for room exactly once, at the file's own size.
  EXPECT_EQ(lent.asked, (std::vector<std::size_t>{2'000'000, 3'000'001}));
}

TEST(SaveFile, BadBodiesAnswerAClearErrorAndCreateNoFile) {
  TempFolder folder;
  const std::string target = folder.file("walk.kivo");
  ByteVector past_end = save_request(target, {});
  // Raising the low length byte by one makes N one past the end of a body that holds only the
  // path.
  past_end[0] += 1;  // N one past the end
  ByteVector not_utf8 = save_request(target + "\xFF", text_bytes("contents"));
  ByteVector with_nul = save_request(target + std::string("\0x", 2), text_bytes("contents"));
  const std::pair<const char*, platform::CommandBody> cases[] = {
      {"three bytes", raw_body({1, 0, 0})},
      {"empty", raw_body({})},
      {"N past the end", raw_body(past_end)},
      {"path not UTF-8", raw_body(not_utf8)},
      {"path holding a NUL", raw_body(with_nul)},
  };
  // Every malformed body answers the same text.
  for (const auto& [what, body] : cases) expect_error(call("save_file", body), "malformed save request");
  // A JSON body is refused with a text of its own, before any parsing of paths.
  expect_error(call("save_file", json_body({{"path", target}})), "save_file expects raw bytes");
  // None of the refused requests may leave a file in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(SaveFile, AFailedWriteAnswersTheSystemsText) {
  TempFolder folder;
  expect_error(call("save_file", raw_body(save_request(folder.file("missing/walk.kivo"), text_bytes("x")))),
               "No such file or directory (os error 2)");
}

TEST(OpenFile, AnswersTheSystemsTextForWhatIsNoFileToRead) {
  TempFolder folder;
  expect_error(call("open_file", json_body({{"path", folder.file("missing.kivo")}})),
               "No such file or directory (os error 2)");
  expect_error(call("open_file", json_body({{"path", folder.path().string()}})), "Is a directory (os error 21)");
  // /dev/zero is refused as not a regular file (EINVAL) rather than read without end.
  expect_error(call("open_file", json_body({{"path", "/dev/zero"}})), "Invalid argument (os error 22)");
  // pagemap passes as a regular file but runs past the 4 MB allowed beyond its told size, so EFBIG
  // is answered.
  expect_error(call("open_file", json_body({{"path", "/proc/self/pagemap"}})), "File too large (os error 27)");
}

TEST(FileCommands, PathArgumentsAreCheckedByTheDispatcher) {
  for (std::string name : {"open_file", "show_in_folder"}) {
    // Each dispatcher error names the argument and the command, then the specific problem.
    const std::string prefix = "invalid args `path` for command `" + name + "`: ";
    expect_error(call(name, json_body(nlohmann::json::object())),
                 prefix + "command " + name + " missing required key path");
    expect_error(call(name, json_body({{"path", nullptr}})), prefix + "invalid type: null, expected a string");
    expect_error(call(name, json_body({{"path", 7}})), prefix + "invalid type: integer `7`, expected a string");
    // A raw bytes body to a command that takes a path is refused by the dispatcher as well.
    expect_error(call(name, raw_body({1, 2})),
                 prefix + "command " + name + " expected a value for key path but the IPC call used a bytes payload");
  }
}

TEST(LaunchFileCommand, IgnoresItsArgumentAndAnswersNullWhenStartedWithOptionsOnly) {
  // Skipped when the test process itself was started with a non-option argument, because
  // launch_file's answer then depends on it.
  for (const auto& argument : platform::command_line_arguments())
    if (argument.empty() || argument.front() != '-') GTEST_SKIP() << "started with a file argument";
  expect_null(call("launch_file", json_body(nlohmann::json::object())));
  // A path given in the call is ignored, because the answer comes only from the process's own
  // arguments.
  expect_null(call("launch_file", json_body({{"path", "/etc/hostname"}})));
  expect_null(call("launch_file", raw_body({1, 2, 3})));
}

}  // namespace
}  // namespace kivo

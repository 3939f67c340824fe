/*
 * Tests the command table and dispatch routing, argument reading and its error texts, reply
 * encoding, system error texts, and Responder's single answer. Calls are made through CallRecorder
 * against a FakeApp.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "lib/commands.h"
#include "platform/args.h"
#include "platform/replies.h"
#include "platform/tests/fake_app.h"

namespace kivo {
namespace {

using platform::InvokeReply;
using testing::CallRecorder;
using testing::FakeApp;
using testing::json_body;
using testing::raw_body;

// Every name must be unique, and a name may run sync only if it is in the sync list and async only
// if it is in the async list. The final count checks that the table has twenty entries.
TEST(CommandTable, HasTheTwentyCommandsWithHowTheyRun) {
  const std::set<std::string_view> sync{"app_ready",  "launch_file", "save_file",   "open_file",  "show_in_folder",
                                        "screen_grab", "screen_patch", "screen_drop", "kivos_send", "kivos_leave"};
  const std::set<std::string_view> async{"start_record",  "stop_record",  "start_export", "export_frame",
                                         "finish_export", "cancel_export", "export_audio", "lip_sync",
                                         "kivos_host",    "kivos_join"};
  std::set<std::string_view> seen;
  for (const auto& c : command_table()) {
    EXPECT_TRUE(seen.insert(c.name).second) << c.name;
    EXPECT_EQ(c.runs == Runs::sync, sync.contains(c.name)) << c.name;
    EXPECT_EQ(c.runs == Runs::async, async.contains(c.name)) << c.name;
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(Dispatch, UnknownNamesAreNotHandledAndLeaveTheCallToTheFramework) {
  FakeApp app;
  // Matching is exact and case-sensitive, so a different case, a trailing space, an empty name and
  // a plugin name all miss. A miss must leave the call unanswered so the framework can take it.
  for (std::string name : {"nope", "App_Ready", "APP_READY", "app_ready ", "", "plugin:app|version"}) {
    CallRecorder recorder;
    auto call = recorder.make(name, json_body(nlohmann::json::object()), &app);
    EXPECT_FALSE(dispatch_command(call)) << name;
    EXPECT_FALSE(call.responder.answered()) << name;
  }
}

TEST(Dispatch, SynchronousCommandsAnswerBeforeDispatchReturns) {
  FakeApp app;
  CallRecorder recorder;
  // Because screen_drop runs sync, the count is already 1 as soon as dispatch returns.
  auto call = recorder.make("screen_drop", json_body(nullptr), &app);
  ASSERT_TRUE(dispatch_command(call));
  EXPECT_EQ(recorder.count(), 1);
}

TEST(Dispatch, AsynchronousCommandsAnswerOnceFromAWorkerThread) {
  FakeApp app;
  CallRecorder recorder;
  auto call = recorder.make("kivos_join", json_body({{"address", "127.0.0.1"}, {"key", "K"}}), &app);
  ASSERT_TRUE(dispatch_command(call));
  InvokeReply reply = recorder.wait();
  EXPECT_EQ(reply.kind, InvokeReply::Kind::error);
  EXPECT_FALSE(reply.text.empty());
  // The pause gives a stray second answer time to arrive, so a count that is still 1 shows the
  // worker answered once.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(recorder.count(), 1);
}

struct ArgCase {
  const char* what;
  platform::CommandBody body;
  std::string expected;  // the answer's text: a value, or the error
};

// Returns either the value or the error text, so one string comparison covers both outcomes.
std::string read_path(platform::CommandCall& call) {
  try {
    return required_arg<std::string>(call, "path");
  } catch (const CommandError& e) {
    return e.what();
  }
}

TEST(Arguments, RequiredKeyTexts) {
  // Every argument error starts with the key and the command. An absent key, a non-object body and
  // an unparsable body share the missing-key text, a raw body gets the bytes-payload text, and a
  // wrong type names the JSON type.
  const std::string prefix = "invalid args `path` for command `open_file`: ";
  std::vector<ArgCase> cases = {
      {"present", json_body({{"path", "/tmp/x"}}), "/tmp/x"},
      {"absent", json_body(nlohmann::json::object()), prefix + "command open_file missing required key path"},
      {"not an object", json_body(nlohmann::json::array({1})), prefix + "command open_file missing required key path"},
      {"unparsable body", json_body(nullptr), prefix + "command open_file missing required key path"},
      {"raw body", raw_body({1, 2, 3}),
       prefix + "command open_file expected a value for key path but the IPC call used a bytes payload"},
      {"null", json_body({{"path", nullptr}}), prefix + "invalid type: null, expected a string"},
      {"number", json_body({{"path", 7}}), prefix + "invalid type: integer `7`, expected a string"},
  };
  FakeApp app;
  for (auto& c : cases) {
    CallRecorder recorder;
    auto call = recorder.make("open_file", std::move(c.body), &app);
    EXPECT_EQ(read_path(call), c.expected) << c.what;
  }
}

TEST(Arguments, OptionalKeysAreNothingWhenAbsentOrNull) {
  FakeApp app;
  CallRecorder recorder;
  auto absent = recorder.make("kivos_send", json_body({{"body", "x"}}), &app);
  // An absent key and a null value both give an empty optional; only 3 gives a value.
  EXPECT_FALSE(optional_arg<std::uint32_t>(absent, "to"));
  auto null = recorder.make("kivos_send", json_body({{"to", nullptr}, {"body", "x"}}), &app);
  EXPECT_FALSE(optional_arg<std::uint32_t>(null, "to"));
  auto given = recorder.make("kivos_send", json_body({{"to", 3}, {"body", "x"}}), &app);
  EXPECT_EQ(optional_arg<std::uint32_t>(given, "to"), 3u);
}

TEST(Arguments, UnsignedNumbersRefuseWhatDoesNotFit) {
  FakeApp app;
  struct Case {
    nlohmann::json value;
    std::string expected;
  };
  const std::string prefix = "invalid args `to` for command `kivos_send`: ";
  // The u32 bounds are inclusive: 0 and 4294967295 pass, and -1 and 4294967296 are an invalid
  // value. 1.5 and the string "3" are an invalid type, because strings are not converted to
  // numbers.
  std::vector<Case> cases = {
      {0, "0"},
      {4294967295u, "4294967295"},
      {-1, prefix + "invalid value: integer `-1`, expected u32"},
      {4294967296ull, prefix + "invalid value: integer `4294967296`, expected u32"},
      {1.5, prefix + "invalid type: floating point `1.5`, expected u32"},
      {"3", prefix + "invalid type: string \"3\", expected u32"},
  };
  for (const auto& c : cases) {
    CallRecorder recorder;
    auto call = recorder.make("kivos_send", json_body({{"to", c.value}}), &app);
    std::string got;
    try {
      // The dereference relies on "to" being set in every case.
      got = std::to_string(*optional_arg<std::uint32_t>(call, "to"));
    } catch (const CommandError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected) << c.value.dump();
  }
}

TEST(Arguments, RawBodyCommandsRefuseJson) {
  FakeApp app;
  // These four commands take raw bodies. A JSON body must throw "<name> expects raw bytes", and
  // ADD_FAILURE flags a command that did not throw.
  for (std::string name : {"save_file", "export_frame", "export_audio", "lip_sync"}) {
    CallRecorder recorder;
    auto call = recorder.make(name, json_body({{"path", "x"}}), &app);
    try {
      take_raw_body(call);
      ADD_FAILURE() << name;
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), name + " expects raw bytes");
    }
  }
  CallRecorder recorder;
  // An empty raw body is accepted and yields no bytes.
  auto call = recorder.make("save_file", raw_body({}), &app);
  EXPECT_TRUE(take_raw_body(call).empty());
}

TEST(Replies, NumbersStringsAndErrors) {
  EXPECT_EQ(reply_u32_result(std::uint32_t{3}).text, "3");
  EXPECT_EQ(reply_u32_result(std::uint32_t{4294967295u}).text, "4294967295");
  // A Failure becomes an error reply whose text is the failure's message.
  auto failed = reply_u32_result(Failure{"not in a session"});
  EXPECT_EQ(failed.kind, InvokeReply::Kind::error);
  EXPECT_EQ(failed.text, "not in a session");

  auto text = reply_string_result(std::string("a\"b\\c\nd\x01\xc3\xa9"));
  EXPECT_EQ(text.kind, InvokeReply::Kind::json);
  EXPECT_EQ(text.text, "\"a\\\"b\\\\c\\nd\\u0001\xc3\xa9\"");
  EXPECT_EQ(reply_string_result(Failure{"x"}).kind, InvokeReply::Kind::error);
  EXPECT_EQ(InvokeReply::null().text, "null");
}

TEST(SystemErrors, CarryTheMessageAndTheCode) {
  // The text is the system message followed by "(os error N)".
  EXPECT_EQ(system_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(13), "Permission denied (os error 13)");
  EXPECT_EQ(system_error_text(16), "Device or resource busy (os error 16)");
}

TEST(Responder, AnswersOnceAndAnswersAnErrorWhenDropped) {
  int calls = 0;
  std::string last;
  {
    // Only the first respond reaches the callback, so "again" is dropped and last stays "null".
    platform::Responder r([&](InvokeReply reply) {
      ++calls;
      last = reply.text;
    });
    r.respond(InvokeReply::null());
    r.respond(InvokeReply::error("again"));
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, "null");
  {
    // A Responder destroyed without answering sends its own error text once.
    platform::Responder dropped([&](InvokeReply reply) { last = reply.text; });
  }
  EXPECT_EQ(last, "the command ended without an answer");
}

TEST(NotBuilt, CommandsOfLaterWorkSayWhich) {
  FakeApp app;
  CallRecorder recorder;
  auto call = recorder.make("later_command", json_body(nullptr), &app);
  // The text is built from the call's name: "later_command" gives "later_command is not built
  // yet".
  EXPECT_EQ(not_built(call).text, "later_command is not built yet");
}

}  // namespace
}  // namespace kivo

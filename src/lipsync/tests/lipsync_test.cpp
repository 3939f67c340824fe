/*
 * Tests lip_sync_voice, install_tool and the run helpers against a fake tool whose program is a
 * shell script. Each test works in a folder named by the process id, which holds a data/app
 * folder, a temp folder and the script's log. The tests cover the install layout and its
 * ".complete" marker, leftover and partial copies, numbered work folders and their removal, error
 * texts for each way the tool can end, threads left running, concurrent installs from forked
 * processes, and a command call with the wrong body type.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <variant>

#include "platform/tests/fake_app.h"
#include "lipsync/lipsync_commands.h"
#include "lipsync/tool_install.h"
#include "lipsync/tool_run.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using platform::Bytes;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span only views the string's buffer, so the fixture's script, licence and model strings must
// outlive the tool that points at them.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Turns a failure into "(error: …)" text so a mismatch shows the failure instead of throwing
// bad_variant_access.
std::string answer_of(const Result<std::string>& result) {
  if (auto* failure = std::get_if<Failure>(&result)) return "(error: " + failure->text + ")";
  return std::get<std::string>(result);
}

std::string error_of(const Result<std::string>& result) {
  if (auto* failure = std::get_if<Failure>(&result)) return failure->text;
  return "(no error: " + std::get<std::string>(result) + ")";
}

// A tool of a few files whose program is a shell script, and the folders a call works in.
class LipSync : public ::testing::Test {
 protected:
  // The default script logs its eight arguments and then the recording's byte count. Since
  // run_tool passes "-q -f tsv --extendedShapes GHX -o <mouths.tsv> <said.wav>", "$7" is the
  // output file and "$8" the recording.
  void SetUp() override {
    root = fs::temp_directory_path() / ("kivo-lipsync-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    app = root / "data" / "com.kivo.desktop";
    temp = root / "tmp";
    log = root / "log.txt";
    // Only the temp folder is created; the application folder is left for lip_sync_voice to make.
    fs::create_directories(temp);
    // Logs its arguments and its input's size, then does what the test asks of it.
    use_script("printf '%s\\n' \"$@\" > '" + log.string() + "'\nwc -c < \"$8\" >> '" + log.string() +
               "'\nprintf '0.00\\tX\\n0.50\\tB\\n' > \"$7\"\n");
  }
  void TearDown() override { fs::remove_all(root); }

  // A new script means new bytes for bin/tool, so the file list must be rebuilt to point at it.
  void use_script(const std::string& body) {
    script = "#!/bin/sh\n" + body;
    rebuild();
  }

  // tool.files is a span over the files vector. Any later push_back can move that vector's
  // storage, so tests that grow files must assign tool.files again.
  void rebuild() {
    files.clear();
    files.push_back({"bin/tool", bytes_of(script), true});
    files.push_back({"LICENSE", bytes_of(licence), false});
    files.push_back({"model/en/data.bin", bytes_of(model), false});
    tool = LipSyncTool{"faketool-1", "bin/tool", files};
  }

  // The default recording is four bytes and not a real WAV, which the fake script does not check.
  Result<std::string> call(const Bytes& wav = Bytes{'R', 'I', 'F', 'F'}) {
    return lip_sync_voice(wav, app.string(), temp.string(), tool);
  }

  fs::path install() const { return app / "faketool-1"; }

  // The error_code overload makes a missing folder yield an empty list instead of throwing.
  std::vector<std::string> leftovers_with(const fs::path& folder, const std::string& part) const {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
      if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path().string());
    return found;
  }

  std::vector<std::string> logged() const {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path root, app, temp, log;
  std::string script;
  std::string licence = "licence text\n";
  // The explicit length 9 keeps the embedded NUL bytes that the char* constructor would stop at,
  // so the install is checked byte for byte.
  std::string model = std::string("\0\1\2model\xff", 9);
  std::vector<LipSyncFile> files;
  LipSyncTool tool;
};

TEST_F(LipSync, AFreshProfileGetsTheWholeInstallAndTheToolsAnswer) {
  EXPECT_EQ(answer_of(call()), "0.00\tX\n0.50\tB\n");

  EXPECT_EQ(slurp(install() / "bin/tool"), script);
  EXPECT_EQ(slurp(install() / "LICENSE"), licence);
  EXPECT_EQ(slurp(install() / "model/en/data.bin"), model);
  // symlink_status makes sure the marker itself is a regular file and not a link to one.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(install() / ".complete")));
  EXPECT_EQ(fs::file_size(install() / ".complete"), 0u);
  EXPECT_NE(fs::status(install() / "bin/tool").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(leftovers_with(app, ".partial-"), std::vector<std::string>{});
  // The work folder is gone again.
  EXPECT_EQ(leftovers_with(temp, "kivo-lipsync-"), std::vector<std::string>{});
}

// The log has nine lines, the eight arguments and then wc's count. The two paths share a work
// folder directly below temp, and 1000 bytes in gives "1000".
TEST_F(LipSync, TheToolGetsItsEightArgumentsAndTheRecordingByteForByte) {
  Bytes wav(1000, 7);
  ASSERT_EQ(answer_of(call(wav)), "0.00\tX\n0.50\tB\n");
  auto lines = logged();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{"-q", "-f", "tsv", "--extendedShapes", "GHX", "-o"}));
  fs::path work = fs::path(lines[6]).parent_path();
  EXPECT_EQ(lines[6], (work / "mouths.tsv").string());
  EXPECT_EQ(lines[7], (work / "said.wav").string());
  EXPECT_EQ(work.parent_path(), temp);
  EXPECT_EQ(lines[8], "1000");
}

// Work folders are named kivo-lipsync-<pid>-<n>. The counter is shared by the whole process, so
// only the step of one between two runs is checked, not the numbers themselves.
TEST_F(LipSync, EachRunHasTheNextWorkFolder) {
  ASSERT_EQ(answer_of(call()), "0.00\tX\n0.50\tB\n");
  std::string first = fs::path(logged()[7]).parent_path().filename();
  ASSERT_EQ(answer_of(call()), "0.00\tX\n0.50\tB\n");
  std::string second = fs::path(logged()[7]).parent_path().filename();

  std::string prefix = "kivo-lipsync-" + std::to_string(::getpid()) + "-";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  ASSERT_EQ(second.rfind(prefix, 0), 0u) << second;
  EXPECT_EQ(std::stoul(second.substr(prefix.size())), std::stoul(first.substr(prefix.size())) + 1);
}

TEST_F(LipSync, AZeroByteRecordingIsStillGivenToTheTool) {
  EXPECT_EQ(answer_of(call(Bytes{})), "0.00\tX\n0.50\tB\n");
  // wc prints "0", so an empty file was still written and passed.
  EXPECT_EQ(logged().back(), "0");
}

// With a regular ".complete" present, install_tool returns at once, so the old script runs and
// LICENSE is never written.
TEST_F(LipSync, ACompleteInstallIsUsedAsItIs) {
  fs::create_directories(install() / "bin");
  std::ofstream(install() / "bin/tool") << "#!/bin/sh\nprintf 'from before' > \"$7\"\n";
  fs::permissions(install() / "bin/tool", fs::perms::owner_all);
  std::ofstream(install() / ".complete").flush();

  EXPECT_EQ(answer_of(call()), "from before");
  EXPECT_FALSE(fs::exists(install() / "LICENSE"));
}

// A missing marker, a folder named ".complete" and a symlink to a regular file all count as no
// marker. The whole install folder is then replaced, so the stale file goes and the failing script
// is overwritten.
TEST_F(LipSync, AnInstallWithoutItsMarkerIsWrittenAgain) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> leave;
  };
  const Case cases[] = {
      {"no marker", [](const fs::path&) {}},
      {"a folder named like the marker", [](const fs::path& t) { fs::create_directories(t / ".complete"); }},
      {"a link named like the marker",
       [](const fs::path& t) {
         std::ofstream(t / "elsewhere").flush();
         fs::create_symlink(t / "elsewhere", t / ".complete");
       }},
  };
  for (const auto& c : cases) {
    // Starting every case from an empty application folder keeps one case's install from
    // satisfying the next.
    fs::remove_all(app);
    fs::create_directories(install() / "bin");
    std::ofstream(install() / "stale") << "left by an interrupted install";
    std::ofstream(install() / "bin/tool") << "#!/bin/sh\nexit 3\n";
    c.leave(install());

    EXPECT_EQ(answer_of(call()), "0.00\tX\n0.50\tB\n") << c.what;
    EXPECT_FALSE(fs::exists(install() / "stale")) << c.what;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(install() / ".complete"))) << c.what;
    EXPECT_EQ(slurp(install() / "bin/tool"), script) << c.what;
  }
}

// The partial folder named after this process is removed before assembling, even though it holds
// its own ".complete" and a junk file that would otherwise land in the install.
TEST_F(LipSync, APartialCopyLeftBehindIsClearedFirst) {
  fs::path partial = app / partial_folder_name(tool);
  fs::create_directories(partial / "model");
  std::ofstream(partial / "model/junk") << "junk";
  std::ofstream(partial / ".complete").flush();

  EXPECT_EQ(answer_of(call()), "0.00\tX\n0.50\tB\n");
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(install() / "model/junk"));
}

TEST_F(LipSync, AFailedWriteLeavesThePartialCopyForTheNextCall) {
  // "bin/tool" is a file, so nothing can go below it.
  files.push_back({"bin/tool/inner", bytes_of(licence), false});
  // push_back may have moved the vector, so the span is pointed at it again.
  tool.files = files;
  std::string error = error_of(call());
  EXPECT_EQ(error.rfind("could not set up lip sync: ", 0), 0u) << error;
  EXPECT_NE(error.find("(os error "), std::string::npos) << error;
  // The failed copy stays in the partial folder and no install folder appears. After rebuild, the
  // next call removes the partial folder and installs normally.
  EXPECT_TRUE(fs::exists(app / partial_folder_name(tool)));
  EXPECT_FALSE(fs::exists(install()));

  rebuild();
  EXPECT_EQ(answer_of(call()), "0.00\tX\n0.50\tB\n");
  EXPECT_FALSE(fs::exists(app / partial_folder_name(tool)));
}

// A file where data/ should be makes create_directories fail with ENOTDIR, whose text is "Not a
// directory (os error 20)".
TEST_F(LipSync, AnApplicationFolderThatCannotBeMadeAnswersTheSystemsText) {
  fs::create_directories(root / "data");
  fs::remove_all(root / "data");
  std::ofstream(root / "data") << "a file where the folder should be";
  EXPECT_EQ(error_of(call()), "Not a directory (os error 20)");

  EXPECT_EQ(error_of(lip_sync_voice(Bytes{}, "", temp.string(), tool)), "unknown path");
}

TEST_F(LipSync, AWorkFolderThatCannotBeMadeAnswersTheSystemsText) {
  fs::remove_all(temp);
  std::ofstream(temp) << "a file where the temp folder should be";
  EXPECT_EQ(error_of(call()), "Not a directory (os error 20)");
}

// The first call uses some number; next_run_number then takes the following one as taken, so the
// next call will use taken + 1. A symlink planted at that name makes mkdir fail with EEXIST
// instead of following the link. The decoy stays empty, and the link is not removed because
// cleanup only starts after mkdir succeeds.
TEST_F(LipSync, AWorkFolderSomeoneElsePutThereIsNeverWrittenThrough) {
  ASSERT_EQ(answer_of(call()), "0.00\tX\n0.50\tB\n");
  std::uint32_t taken = next_run_number();
  fs::path decoy = root / "decoy";
  fs::create_directories(decoy);
  fs::create_directory_symlink(decoy, work_folder(temp.string(), taken + 1));

  EXPECT_EQ(error_of(call()), "File exists (os error 17)");
  EXPECT_TRUE(fs::is_empty(decoy));
  EXPECT_TRUE(fs::is_symlink(work_folder(temp.string(), taken + 1)));
}

// Error output is trimmed, and an empty result falls back to the fixed text. Standard output is
// silenced, so "ignored" never reaches the reason. An invalid byte becomes U+FFFD (EF BF BD). A
// signal is not a clean exit. A clean exit with no output file gives the open error. Invalid UTF-8
// in the output file is refused.
TEST_F(LipSync, HowTheToolEndedDecidesTheAnswer) {
  struct Case {
    const char* what;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"only white space", "printf '  \\n\\t ' >&2\nexit 1\n", "lip sync stopped without saying why"},
      {"nothing at all", "exit 1\n", "lip sync stopped without saying why"},
      {"a reason", "printf 'x' > \"$7\"\necho 'ignored' \nprintf '\\n  the voice is too quiet  \\n' >&2\nexit 2\n",
       "the voice is too quiet"},
      {"bytes that are no UTF-8", "printf 'bad \\377 byte' >&2\nexit 1\n", "bad \xEF\xBF\xBD byte"},
      {"a signal", "kill -9 $$\n", "lip sync stopped without saying why"},
      {"no output file", "exit 0\n", "No such file or directory (os error 2)"},
      {"output that is no UTF-8", "printf '0.00\\t\\377\\n' > \"$7\"\n", "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    use_script(c.body);
    // Removing the install makes each case install its own script; otherwise the marker would keep
    // the first case's script.
    fs::remove_all(app);
    EXPECT_EQ(error_of(call()), c.error) << c.what;
    EXPECT_EQ(leftovers_with(temp, "kivo-lipsync-"), std::vector<std::string>{}) << c.what;
  }
}

// Standard output goes to the null device and error output is read to the end, so neither pipe
// fills. The reason is 262144 'x' bytes plus " and the end" (12 characters), with echo's newline
// trimmed: 262156 in all.
TEST_F(LipSync, AToolThatWritesMoreThanAPipeHoldsIsHeardToItsEnd) {
  // 256 KiB on each output, far more than a pipe holds: a run that read neither to its end
  // would wait for the tool for ever.
  use_script("head -c 262144 /dev/zero\nhead -c 262144 /dev/zero | tr '\\0' x >&2\necho ' and the end' >&2\nexit 3\n");
  std::string error = error_of(call());
  EXPECT_EQ(error.size(), 262144u + 12u);
  EXPECT_TRUE(error.ends_with("x and the end")) << error.substr(error.size() - 20);
}

// The threads of this process, by id and name.
std::map<std::string, std::string> threads_now() {
  std::map<std::string, std::string> threads;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string name = slurp(task.path() / "comm");
    threads[task.path().filename().string()] = name.substr(0, name.find('\n'));
  }
  return threads;
}

// The snapshot is taken before any run, so the only new thread allowed afterwards is GLib's
// "gmain".
TEST_F(LipSync, ARunLeavesNoThreadBehind) {
  auto before = threads_now();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(answer_of(call()), "0.00\tX\n0.50\tB\n");
  // GLib's one worker, which watches every child, starts with the first and stays.
  for (const auto& [id, name] : threads_now())
    EXPECT_TRUE(before.contains(id) || name == "gmain") << "thread " << id << " (" << name << ") outlived its run";
}

// Without the executable flag the program is written 0644, so starting it fails with EACCES,
// "Permission denied (os error 13)".
TEST_F(LipSync, AToolThatCannotStartSaysSo) {
  files[0].executable = false;
  tool.files = files;
  EXPECT_EQ(error_of(call()), "could not start lip sync: Permission denied (os error 13)");
  EXPECT_EQ(leftovers_with(temp, "kivo-lipsync-"), std::vector<std::string>{});
}

// Five rounds of four forked processes, each running install_tool on the same empty application
// folder. Their partial folders differ by process id, so at most one rename wins and the others
// find the marker. Each child leaves with _exit so the test framework's exit code does not run in
// the child.
TEST_F(LipSync, ProgramsInstallingAtOnceAllEndWithOneCompleteInstall) {
  for (int round = 0; round < 5; ++round) {
    fs::remove_all(app);
    fs::create_directories(app);
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto result = install_tool(app.string(), tool);
        bool good = std::holds_alternative<std::string>(result) && std::get<std::string>(result) == install().string() &&
                    slurp(install() / "bin/tool") == script;
        ::_exit(good ? 0 : 1);
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(install() / ".complete")));
    EXPECT_EQ(slurp(install() / "model/en/data.bin"), model);
    EXPECT_EQ(leftovers_with(app, ".partial-"), std::vector<std::string>{}) << "round " << round;
  }
}

// The body is JSON, not raw bytes, so lip_sync throws CommandError, which is turned into an error
// reply here. No install folder may appear, which shows the body is rejected before any install.
TEST_F(LipSync, TheCommandTakesRawBytesOnly) {
  testing::FakeApp fake;
  testing::CallRecorder recorder;
  platform::CommandBody body;
  body.json = nlohmann::json::object();
  auto call = recorder.make("lip_sync", std::move(body), &fake);
  platform::InvokeReply reply;
  try {
    reply = lip_sync(call);
  } catch (const CommandError& error) {
    reply = platform::InvokeReply::error(error.what());
  }
  EXPECT_EQ(reply.kind, platform::InvokeReply::Kind::error);
  EXPECT_EQ(reply.text, "lip_sync expects raw bytes");
  EXPECT_FALSE(fs::exists(fs::path(fake.local_data_dir()) / lip_sync_tool().folder));
}

}  // namespace
}  // namespace kivo

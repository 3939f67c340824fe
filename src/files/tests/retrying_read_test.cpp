/*
 * Tests read_file_with_retries, which reads a whole file into bytes or answers a Failure carrying
 * the system's error text. RetryingReadSteps lets a test replace the open call and the pause
 * between attempts, so refusals are injected and pauses are counted rather than waited out.
 * EACCES, EBUSY and EPERM refusals are retried 10 ms apart for up to 8 attempts. Other errors,
 * folders, pipes, devices and paths holding a NUL fail on the first attempt.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "files/retrying_read.h"
#include "files/tests/file_helpers.h"

namespace kivo::files {
namespace {

using namespace std::chrono_literals;
using testing::ByteVector;
using testing::pattern;
using testing::read_bytes;
using testing::TempFolder;
using testing::text_bytes;
using testing::write_bytes;

// Unwraps a successful read. On a Failure it records a nonfatal test failure with the text and
// returns empty bytes, so the caller's comparison still runs.
ByteVector bytes_of(const Result<platform::Bytes>& result) {
  if (auto* failure = std::get_if<Failure>(&result)) {
    ADD_FAILURE() << failure->text;
    return {};
  }
  return std::get<platform::Bytes>(result);
}

TEST(RetryingRead, ReadsWholeFiles) {
  TempFolder folder;
  // The 16384-byte case lands on the boundary its label names. The 5,000,000-byte case is above
  // the 4 MiB cap a size-less file gets, and it is still read whole because its size is known.
  const std::pair<const char*, ByteVector> cases[] = {
      {"empty", {}}, {"one byte", {0}}, {"text", text_bytes("a drawing")},
      {"exactly one probe", pattern(16 * 1024, 1)}, {"5 MB", pattern(5'000'000, 2)}};
  for (const auto& [what, bytes] : cases) {
    std::string path = folder.file(what);
    write_bytes(path, bytes);
    EXPECT_EQ(bytes_of(read_file_with_retries(path)), bytes) << what;
  }
}

TEST(RetryingRead, ReadsFilesWhoseSizeTheSystemDoesNotTell) {
  // /proc files report a size of 0 and still have contents.
  ByteVector status = bytes_of(read_file_with_retries("/proc/self/status"));
  std::string text(status.begin(), status.end());
  EXPECT_NE(text.find("Name:"), std::string::npos);
  EXPECT_NE(text.find("VmRSS:"), std::string::npos);
}

struct FailedReadCase {
  const char* what;
  std::string path;
  int expected_error;
};

TEST(RetryingRead, FinalFailuresAnswerTheSystemsTextAtOnce) {
  TempFolder folder;
  const FailedReadCase cases[] = {
      {"missing file", folder.file("missing.kivo"), ENOENT},
      {"missing folder", folder.file("missing/walk.kivo"), ENOENT},
      {"a folder", folder.path().string(), EISDIR},
      {"through a file", folder.file("plain/walk.kivo"), ENOTDIR},
      // Neither waited for nor read without end.
      {"a pipe nobody writes", folder.file("pipe"), EINVAL},
      {"an endless device", "/dev/zero", EINVAL},
      {"an empty device", "/dev/null", EINVAL},
  };
  // "plain" is a file, so "plain/walk.kivo" gives ENOTDIR. The FIFO only needs its path when the
  // cases are built.
  write_bytes(folder.file("plain"), text_bytes("x"));
  ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
  // The open step is wrapped only to count calls. Opens must be exactly 1, and the sleep step
  // fails the test if it is reached, so none of these errors is retried.
  for (const auto& c : cases) {
    int opens = 0;
    RetryingReadSteps steps;
    steps.retry.sleep = [](std::chrono::milliseconds) { ADD_FAILURE() << "a final error was repeated"; };
    steps.open = [&](const std::string& path) {
      ++opens;
      return open_read_only(path);
    };
    auto result = read_file_with_retries(c.path, steps);
    EXPECT_EQ(result, (Result<platform::Bytes>{Failure{system_error_text(c.expected_error)}})) << c.what;
    EXPECT_EQ(opens, 1) << c.what;
  }
  // Pins the text format: the system message, then "(os error N)" with the error number.
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
}

// The open step ignores the path, which does not exist. It hands back a descriptor for a FIFO
// (O_NONBLOCK so the open does not wait for a writer) and then one for the folder. This shows the
// kind check is made on what was opened, not on the named path.
TEST(RetryingRead, WhatIsPutInTheFilesPlaceBeforeTheOpenIsRefusedToo) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
  RetryingReadSteps steps;
  steps.open = [&](const std::string&) { return ::open(folder.file("pipe").c_str(), O_RDONLY | O_NONBLOCK); };
  EXPECT_EQ(read_file_with_retries(folder.file("walk.kivo"), steps),
            (Result<platform::Bytes>{Failure{system_error_text(EINVAL)}}));
  steps.open = [&](const std::string&) { return ::open(folder.path().c_str(), O_RDONLY); };
  EXPECT_EQ(read_file_with_retries(folder.file("walk.kivo"), steps),
            (Result<platform::Bytes>{Failure{system_error_text(EISDIR)}}));
}

// A size-less file past 4 MiB is not returned in part; the whole read answers EFBIG.
TEST(RetryingRead, AFileWhoseSizeTheSystemDoesNotTellIsReadOnlyUpTo4MiB) {
  // The process's page map covers its whole address space: terabytes, told as 0.
  EXPECT_EQ(read_file_with_retries("/proc/self/pagemap"),
            (Result<platform::Bytes>{Failure{system_error_text(EFBIG)}}));
  EXPECT_EQ(system_error_text(EFBIG), "File too large (os error 27)");
}

TEST(RetryingRead, APathHoldingANulIsRefusedWithoutOpeningTheShorterName) {
  TempFolder folder;
  write_bytes(folder.file("walk.kivo"), text_bytes("x"));
  RetryingReadSteps steps;
  steps.open = [](const std::string&) {
    ADD_FAILURE() << "opened";
    return -1;
  };
  // Opened as a C string, this path would reach the existing walk.kivo. The open step fails the
  // test if called, so EINVAL must come back before any open.
  EXPECT_EQ(read_file_with_retries(folder.file("walk.kivo") + std::string("\0.x", 3), steps),
            (Result<platform::Bytes>{Failure{system_error_text(EINVAL)}}));
}

// Opens refused a number of times by another program's hold, with the program's attempt count
// and pause; the pauses are counted instead of waited out.
struct HeldCase {
  const char* what;
  int refusals;
  int error;
  int expected_opens;
  bool expected_success;
};

// Opens equal refusals + 1, capped at 8, with one 10 ms pause before each retry. Three EACCES
// refusals give 4 opens and three pauses. Seven EBUSY refusals give 8 opens and succeed on the
// last. A hundred refusals stop at 8 opens and 7 pauses and answer that error's text.
TEST(RetryingRead, AccessDeniedAndBusyAreRepeatedUpTo8Attempts10msApart) {
  const HeldCase cases[] = {
      {"access denied three times", 3, EACCES, 4, true},
      {"busy seven times, free at the last", 7, EBUSY, 8, true},
      {"not permitted throughout", 100, EPERM, 8, false},
      {"access denied throughout", 100, EACCES, 8, false},
      {"busy throughout", 100, EBUSY, 8, false},
  };
  TempFolder folder;
  std::string path = folder.file("take.wav");
  const ByteVector contents = pattern(70'000, 6);
  write_bytes(path, contents);
  for (const auto& c : cases) {
    int opens = 0;
    std::vector<std::chrono::milliseconds> pauses;
    RetryingReadSteps steps;
    steps.retry.sleep = [&](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    steps.open = [&](const std::string& p) {
      // For the first `refusals` calls it acts as a refused open: errno is set and -1 returned.
      // After that it opens for real.
      if (opens++ < c.refusals) {
        errno = c.error;
        return -1;
      }
      return open_read_only(p);
    };
    auto result = read_file_with_retries(path, steps);
    EXPECT_EQ(opens, c.expected_opens) << c.what;
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(c.expected_opens - 1, 10ms)) << c.what;
    if (c.expected_success)
      EXPECT_EQ(bytes_of(result), contents) << c.what;
    else
      EXPECT_EQ(result, (Result<platform::Bytes>{Failure{system_error_text(c.error)}})) << c.what;
  }
}

}  // namespace
}  // namespace kivo::files

/*
 * Tests saving_path_for and write_file_atomically: how the temporary file is named, that the bytes
 * and permissions land in place, and that failures leave the old file whole with no temporary file
 * behind. Several tests replace AtomicWriteSteps' rename step or the rename policy's sleep, so
 * attempts and pauses are counted instead of waited out. Read-only and full-disk cases use a small
 * tmpfs mount when one can be made, and otherwise fall back to folder permission bits or a file
 * size limit.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "files/atomic_write.h"
#include "files/tests/file_helpers.h"
#include "files/tests/scratch_mount.h"
#include "platform/base/command_error.h"

namespace kivo::files {
namespace {

using namespace std::chrono_literals;
using testing::ByteVector;
using testing::exists;
using testing::pattern;
using testing::read_bytes;
using testing::ScratchMount;
using testing::TempFolder;
using testing::text_bytes;
using testing::write_bytes;

TEST(SavingPath, IsTheTargetsLastComponentWithSavingAppended) {
  // Targets without a usable last component ('', '/', a trailing slash, '.' or '..') have no
  // saving path, while a name such as '...' is an ordinary name and gets one.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/art/walk.kivo", "/art/walk.kivo.saving"},
      {"walk.kivo", "walk.kivo.saving"},
      {"a/b.c/d", "a/b.c/d.saving"},
      {".hidden", ".hidden.saving"},
      {"/art/...", "/art/....saving"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"/art/", std::nullopt},
      {"/art/.", std::nullopt},
      {"/art/..", std::nullopt},
      {"..", std::nullopt},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(saving_path_for(target), expected) << target;
}

TEST(AtomicWrite, WritesTheBytesExactlyOverNothingOrOverAnOlderFile) {
  const std::pair<const char*, ByteVector> contents[] = {
      {"empty", {}}, {"a few bytes", text_bytes("drawing")}, {"3 MB", pattern(3'000'000, 1)}};
  // Each contents size is written both into an empty folder and over a larger 5 MB file, so any
  // leftover tail of the old file would show in the read back.
  for (bool older : {false, true}) {
    for (const auto& [what, bytes] : contents) {
      TempFolder folder;
      std::string target = folder.file("walk.kivo");
      if (older) write_bytes(target, pattern(5'000'000, 2));
      EXPECT_EQ(write_file_atomically(target, bytes), std::nullopt) << what;
      EXPECT_EQ(read_bytes(target), bytes) << what << (older ? " over an older file" : "");
      EXPECT_FALSE(exists(target + ".saving")) << what;
    }
  }
}

TEST(AtomicWrite, TheNewFileKeepsTheOldFilesPermissions) {
  namespace fs = std::filesystem;
  TempFolder folder;
  std::string target = folder.file("walk.kivo");
  // Even the owner-read-only case must save, because replacing the file by rename needs write
  // permission on the folder, not on the file.
  const fs::perms cases[] = {fs::perms::owner_read | fs::perms::owner_write,
                             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                             fs::perms::owner_read};
  for (fs::perms perms : cases) {
    write_bytes(target, text_bytes("old"));
    fs::permissions(target, perms);
    EXPECT_EQ(write_file_atomically(target, text_bytes("new")), std::nullopt);
    EXPECT_EQ(read_bytes(target), text_bytes("new"));
    EXPECT_EQ(fs::status(target).permissions(), perms);
    // Removed so that each case starts from a fresh older file that carries the next permissions.
    fs::remove(target);
  }
  // Without an older file the system's defaults for new files apply.
  mode_t mask = ::umask(022);
  // With umask 022, a file created with mode 0666 ends at 0644, which is the check below.
  EXPECT_EQ(write_file_atomically(target, text_bytes("new")), std::nullopt);
  ::umask(mask);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
}

TEST(AtomicWrite, ALeftoverSavingFileIsEmptiedWrittenAndMovedIntoPlace) {
  TempFolder folder;
  std::string target = folder.file("walk.kivo");
  write_bytes(target, text_bytes("old"));
  // A stale .saving file far larger than the new contents shows whether it is truncated rather
  // than only partly overwritten.
  write_bytes(target + ".saving", pattern(100'000, 3));
  EXPECT_EQ(write_file_atomically(target, text_bytes("new")), std::nullopt);
  EXPECT_EQ(read_bytes(target), text_bytes("new"));
  EXPECT_FALSE(exists(target + ".saving"));
}

TEST(AtomicWrite, ALinkPlantedAsTheSavingFileIsNotWrittenThrough) {
  TempFolder folder;
  std::string target = folder.file("walk.kivo");
  std::string victim = folder.file("victim");
  write_bytes(target, text_bytes("old"));
  write_bytes(victim, text_bytes("precious"));
  // The .saving name now points at another file; the expected ELOOP is what open answers for a
  // link when links are not followed.
  std::filesystem::create_symlink(victim, target + ".saving");

  EXPECT_EQ(write_file_atomically(target, text_bytes("new")), Failure{system_error_text(ELOOP)});
  EXPECT_EQ(read_bytes(victim), text_bytes("precious"));
  EXPECT_EQ(read_bytes(target), text_bytes("old"));
  // The link itself is cleared away like any failed save's temporary file, so the next save works.
  EXPECT_FALSE(exists(target + ".saving"));
  EXPECT_EQ(write_file_atomically(target, text_bytes("new")), std::nullopt);
  EXPECT_EQ(read_bytes(target), text_bytes("new"));
}

// A failed save: the answer, the old file whole, no temporary file, and no rename tried when an
// earlier step failed.
void expect_failed_save(const std::string& target, const ByteVector& old, const ByteVector& attempted,
                        const std::string& expected_text, bool rename_reached) {
  // Wrapping the real rename in a counter lets the check tell whether the save got as far as
  // renaming.
  int renames = 0;
  AtomicWriteSteps steps;
  steps.rename = [&](const std::string& from, const std::string& to) {
    ++renames;
    return rename_over(from, to);
  };
  EXPECT_EQ(write_file_atomically(target, attempted, steps), Failure{expected_text});
  EXPECT_EQ(read_bytes(target), old);
  EXPECT_FALSE(exists(target + ".saving"));
  // Every failure case below passes rename_reached as false, so each must fail before any rename
  // is tried.
  EXPECT_EQ(renames, rename_reached ? 1 : 0);
}

TEST(AtomicWriteFails, WhenTheFolderIsMissing) {
  TempFolder folder;
  std::string target = folder.file("missing/walk.kivo");
  EXPECT_EQ(write_file_atomically(target, text_bytes("new")), Failure{system_error_text(ENOENT)});
  // The missing folder must not be created along the way.
  EXPECT_FALSE(exists(folder.file("missing")));
}

TEST(AtomicWriteFails, WhenTheTargetIsAFolderTheRenameIsRefusedOnceAndTheFolderStays) {
  TempFolder folder;
  std::string target = folder.file("walk.kivo");
  std::filesystem::create_directory(target);
  write_bytes(target + "/inside", text_bytes("kept"));
  int renames = 0;
  AtomicWriteSteps steps;
  // EISDIR is not a retried error, so any call to sleep means the rename was repeated and fails
  // the test.
  steps.rename_retry.sleep = [](std::chrono::milliseconds) { ADD_FAILURE() << "a final error was repeated"; };
  steps.rename = [&](const std::string& from, const std::string& to) {
    ++renames;
    return rename_over(from, to);
  };
  EXPECT_EQ(write_file_atomically(target, text_bytes("new"), steps), Failure{system_error_text(EISDIR)});
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(read_bytes(target + "/inside"), text_bytes("kept"));
  EXPECT_FALSE(exists(target + ".saving"));
}

TEST(AtomicWriteFails, ForATargetWithoutAFileNameWithoutCreatingAnything) {
  TempFolder folder;
  const std::pair<std::string, int> cases[] = {
      {"", ENOENT}, {folder.file("sub/"), EISDIR}, {folder.file("."), EISDIR}, {folder.file(".."), EISDIR}};
  for (const auto& [target, error] : cases) {
    EXPECT_EQ(write_file_atomically(target, text_bytes("new")), Failure{system_error_text(error)}) << target;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  // A .saving file derived from the folder itself would sit beside the folder, outside it, so that
  // spot is checked separately.
  EXPECT_FALSE(exists(folder.path().string() + ".saving"));
}

TEST(AtomicWriteFails, ForAPathHoldingANulWithoutTouchingTheShorterName) {
  TempFolder folder;
  std::string shorter = folder.file("walk.kivo");
  write_bytes(shorter, text_bytes("old"));
  // The path continues past a NUL byte; if it were passed on, the system would see only the
  // shorter name, so that existing file must stay unchanged.
  EXPECT_EQ(write_file_atomically(shorter + std::string("\0.x", 3), text_bytes("new")),
            Failure{system_error_text(EINVAL)});
  EXPECT_EQ(read_bytes(shorter), text_bytes("old"));
  EXPECT_FALSE(exists(shorter + ".saving"));
}

TEST(AtomicWriteFails, InAReadOnlyFolder) {
  const ByteVector old = text_bytes("old drawing");
  // Permission bits stop only non-root users: a folder with read and search but no write refuses
  // creation of the temporary file with EACCES, before any rename.
  if (::geteuid() != 0) {
    TempFolder folder;
    std::string target = folder.file("walk.kivo");
    write_bytes(target, old);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    expect_failed_save(target, old, text_bytes("new"), system_error_text(EACCES), false);
    return;
  }
  // Root writes into any folder whatever its permission bits; a read-only mount stops it.
  ScratchMount disk("size=1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string target = disk.file("walk.kivo");
  write_bytes(target, old);
  // Remounting read-only after the old file is written makes creation of the temporary file fail
  // with EROFS.
  ASSERT_TRUE(disk.make_read_only());
  expect_failed_save(target, old, text_bytes("new"), system_error_text(EROFS), false);
}

TEST(AtomicWriteFails, OnAFullDisk) {
  const ByteVector old = pattern(20'000, 4);
  // 2,000,000 bytes cannot fit on a 256 KB tmpfs that already holds 20,000, so writing the
  // temporary file fails with ENOSPC before any rename.
  const ByteVector attempted = pattern(2'000'000, 5);
  ScratchMount disk("size=256k");
  if (disk.mounted()) {
    std::string target = disk.file("walk.kivo");
    write_bytes(target, old);
    expect_failed_save(target, old, attempted, system_error_text(ENOSPC), false);
    return;
  }
  // Without a mount, a file size limit makes the write fail the same way part of the way through.
  TempFolder folder;
  std::string target = folder.file("walk.kivo");
  write_bytes(target, old);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  // A 256 KB cap, far below the 2 MB attempted, stops the write part of the way through.
  limited.rlim_cur = 256 * 1024;
  // Ignoring SIGXFSZ keeps the process alive when a write crosses the limit, so the write answers
  // EFBIG instead.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  expect_failed_save(target, old, attempted, system_error_text(EFBIG), false);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous);
}

// Renames that keep failing, with the program's own attempt count and pause; the pauses are
// counted instead of waited out.
struct RenameCase {
  const char* what;
  std::vector<int> errors;  // the errno of each attempt in turn; past the end, the last repeats
  bool keep_failing;        // false: once the list is used up, the real rename runs
  // Calls of the rename step, the first included; the expected pauses are always one fewer.
  int expected_attempts;
  std::optional<int> expected_error;  // nothing: the save succeeds
};

TEST(RenameRetry, OnlyAccessDeniedAndBusyAreRepeatedUpTo150Attempts10msApart) {
  // Traced example: 'busy twice, then free' fails two attempts and the real rename succeeds on the
  // third, giving 3 attempts and two 10 ms pauses.
  const RenameCase cases[] = {
      {"access denied throughout", {EACCES}, true, 150, EACCES},
      {"not permitted throughout", {EPERM}, true, 150, EPERM},
      {"busy throughout", {EBUSY}, true, 150, EBUSY},
      {"busy twice, then free", {EBUSY, EBUSY}, false, 3, std::nullopt},
      {"held for 149 attempts, free at the last", std::vector<int>(149, EACCES), false, 150, std::nullopt},
      {"access denied, then another error ends it", {EACCES, EACCES, EXDEV}, true, 3, EXDEV},
      {"another device", {EXDEV}, true, 1, EXDEV},
      {"text file busy is not busy", {ETXTBSY}, true, 1, ETXTBSY},
      {"read-only file system", {EROFS}, true, 1, EROFS},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    std::string target = folder.file("walk.kivo");
    write_bytes(target, text_bytes("old"));
    int attempts = 0;
    std::vector<std::chrono::milliseconds> pauses;
    AtomicWriteSteps steps;  // the program's values
    steps.rename_retry.sleep = [&](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    steps.rename = [&](const std::string& from, const std::string& to) {
      // attempts counts every call, so index 0 is the first attempt and picks errors[0].
      std::size_t index = static_cast<std::size_t>(attempts++);
      if (index < c.errors.size()) return c.errors[index];
      return c.keep_failing ? c.errors.back() : rename_over(from, to);
    };

    auto failure = write_file_atomically(target, text_bytes("new"), steps);
    EXPECT_EQ(attempts, c.expected_attempts) << c.what;
    // Each repeated attempt is preceded by exactly one 10 ms pause, so a final error at the first
    // attempt records no pause.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(c.expected_attempts - 1, 10ms)) << c.what;
    if (c.expected_error) {
      EXPECT_EQ(failure, Failure{system_error_text(*c.expected_error)}) << c.what;
      // A rename that never succeeds leaves the old contents in place.
      EXPECT_EQ(read_bytes(target), text_bytes("old")) << c.what;
    } else {
      EXPECT_EQ(failure, std::nullopt) << c.what;
      EXPECT_EQ(read_bytes(target), text_bytes("new")) << c.what;
    }
    // Whether the save succeeds or fails, the temporary file is gone.
    EXPECT_FALSE(exists(target + ".saving")) << c.what;
  }
}

}  // namespace
}  // namespace kivo::files

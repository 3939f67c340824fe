/*
 * Tests launch_file_of, which picks the file a launch should open from the program's arguments.
 * Only the first argument not starting with a dash is looked at. The expected answers show that
 * argument is returned as given only when it names an existing file, with links followed and
 * folders refused, and when its name is valid UTF-8 with no NUL.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "files/launch_file.h"
#include "files/tests/file_helpers.h"

namespace kivo::files {
namespace {

using testing::TempFolder;
using testing::text_bytes;
using testing::write_bytes;

struct LaunchCase {
  const char* what;
  std::vector<std::string> arguments;
  std::optional<std::string> expected;
};

TEST(LaunchFile, TheFirstArgumentNotBeginningWithADashDecides) {
  TempFolder folder;
  const std::string walk = folder.file("walk.kivo");
  const std::string missing = folder.file("missing.kivo");
  const std::string art = folder.file("art");
  const std::string link = folder.file("link.kivo");
  const std::string dangling = folder.file("dangling.kivo");
  // The bytes 0xFF 0xFE cannot begin a UTF-8 sequence, so this existing file's name is not valid
  // UTF-8.
  const std::string not_utf8 = folder.file("\xFF\xFE.kivo");
  write_bytes(walk, text_bytes("PK"));
  write_bytes(not_utf8, text_bytes("PK"));
  std::filesystem::create_directory(art);
  std::filesystem::create_symlink(walk, link);
  std::filesystem::create_symlink(missing, dangling);

  // "-" counts as an option because it starts with a dash; an empty argument does not, so it
  // decides and fails.
  const LaunchCase cases[] = {
      {"no arguments", {}, std::nullopt},
      {"an option, then an existing file", {"-x", walk}, walk},
      {"only options", {"-x", "--open", "-"}, std::nullopt},
      {"the first absent", {missing, walk}, std::nullopt},
      {"later arguments are not looked at", {walk, missing}, walk},
      {"an empty argument decides", {"", walk}, std::nullopt},
      {"a folder", {art}, std::nullopt},
      {"a link to a file is followed", {link}, link},
      {"a link to nothing", {dangling}, std::nullopt},
      {"a file named in another encoding", {not_utf8}, std::nullopt},
      {"an argument holding a NUL", {walk + std::string("\0x", 2)}, std::nullopt},
      {"the same file spelt with dots stays as given", {folder.file("./art/../walk.kivo")},
       folder.file("./art/../walk.kivo")},
  };
  for (const auto& c : cases) EXPECT_EQ(launch_file_of(c.arguments), c.expected) << c.what;
}

// Moves into the temp folder and restores the old working folder before the folder is removed at
// scope end; the answer keeps the relative spelling.
TEST(LaunchFile, ARelativePathStaysRelative) {
  TempFolder folder;
  write_bytes(folder.file("walk.kivo"), text_bytes("PK"));
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  auto answer = launch_file_of({"walk.kivo"});
  auto missing = launch_file_of({"other.kivo"});
  std::filesystem::current_path(before);
  EXPECT_EQ(answer, "walk.kivo");
  EXPECT_EQ(missing, std::nullopt);
}

}  // namespace
}  // namespace kivo::files

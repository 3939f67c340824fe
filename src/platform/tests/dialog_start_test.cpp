/*
 * Checks folder_dialog_start, which picks where the folder dialog opens from a wanted folder, the
 * system's pictures folder and home. The first of these that is an absolute path to an existing
 * folder wins, and home's own Pictures folder comes before home when the system names none. Each
 * test gets a fresh tree under the temp directory, which is removed afterwards.
 */
#include "platform/dialog_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;

class FolderDialogStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs in separate processes from sharing one tree.
    root_ = fs::temp_directory_path() / ("kivo-dialog-start-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "art");
    fs::create_directories(root_ / "pictures");
    // A plain file, so a wanted path that exists but is no folder can be tried.
    std::ofstream(root_ / "art" / "walk.kivo") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string at(const char* name) const { return (root_ / name).string(); }
  fs::path root_;
};

TEST_F(FolderDialogStart, TheDrawingsFolderElseThePicturesElseHome) {
  const std::string home = at("home");
  const struct {
    std::string wanted, pictures, start;
  } cases[] = {
      {at("art"), at("pictures"), at("art")},
      {"", at("pictures"), at("pictures")},
      {"", "", home},
      // Not a folder, not there, or relative: the next place.
      {at("art/walk.kivo"), at("pictures"), at("pictures")},
      {at("gone"), "", home},
      {"art", at("pictures"), at("pictures")},
      {"", at("gone"), home},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_dialog_start(c.wanted, c.pictures, home), c.start) << c.wanted << " / " << c.pictures;
}

TEST_F(FolderDialogStart, PicturesInHomeWhenTheSystemNamesNone) {
  fs::create_directories(root_ / "home" / "Pictures");
  EXPECT_EQ(folder_dialog_start("", "", at("home")), (root_ / "home" / "Pictures").string());
}

}  // namespace
}  // namespace kivo::platform

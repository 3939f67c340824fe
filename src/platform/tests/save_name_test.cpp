#include "platform/save_name.h"

#include <gtest/gtest.h>

namespace kivo::platform {
namespace {

TEST(SaveName, ATypedNameWithoutExtensionGetsTheChosenTypes) {
  const struct {
    const char* typed;
    const char* extension;
    const char* written;
  } cases[] = {
      {"/home/a/walk", "mp4", "/home/a/walk.mp4"},
      {"/home/a/walk.", "gif", "/home/a/walk.gif"},
      {"/home/a/walk.mp4", "mp4", "/home/a/walk.mp4"},
      // An extension of its own is the user's choice, even of another type.
      {"/home/a/walk.png", "mp4", "/home/a/walk.png"},
      {"/home/a/walk.v2", "kivo", "/home/a/walk.v2"},
      // A dot in a folder's name or at the start of the file's is no extension.
      {"/home/a.b/walk", "png", "/home/a.b/walk.png"},
      {"/home/a/.walk", "gif", "/home/a/.walk.gif"},
      {"walk", "kivo", "walk.kivo"},
      // A filter without a plain extension adds nothing.
      {"/home/a/walk", "", "/home/a/walk"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_extension(c.typed, c.extension), c.written) << c.typed << " + " << c.extension;
}

TEST(SaveName, AFiltersFirstPlainExtensionIsTheOneAdded) {
  const struct {
    std::vector<std::string> extensions;
    const char* added;
  } cases[] = {
      {{"mp4"}, "mp4"},
      {{"jpg", "jpeg"}, "jpg"},
      {{"*", "kivo"}, "kivo"},
      {{"mp?", "", "tar.gz"}, ""},
      {{"../x"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(filter_extension({"Some files", c.extensions}), c.added) << c.extensions.size();
}

}  // namespace
}  // namespace kivo::platform

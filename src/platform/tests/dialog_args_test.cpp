// The dialogs' arguments: what the page sends, and what a faulty page might send instead.
#include <gtest/gtest.h>

#include "platform/dialog_args.h"

namespace kivo::platform {
namespace {

using nlohmann::json;

// Flattens the filters into name and extension-list pairs, so one EXPECT_EQ can compare a whole
// list.
std::vector<std::pair<std::string, std::vector<std::string>>> filters_of(const FileDialogRequest& request) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& f : request.filters) out.emplace_back(f.name, f.extensions);
  return out;
}

TEST(FileDialogArgs, ThePagesOptionsAreRead) {
  const json args = {{"title", "Export"},
                     {"defaultPath", "/home/u/a.mp4"},
                     {"filters", {{{"name", "Video"}, {"extensions", {"mp4", "m4v"}}}, {{"name", "GIF"}, {"extensions", {"gif"}}}}}};
  // Passing true asks for a save dialog: it is marked save and not folder, and its title and path
  // are taken as given.
  FileDialogRequest save = file_dialog_request(args, true);
  EXPECT_TRUE(save.save);
  EXPECT_FALSE(save.folder);
  EXPECT_EQ(save.title, "Export");
  EXPECT_EQ(save.default_path, "/home/u/a.mp4");
  using Filters = decltype(filters_of(save));
  EXPECT_EQ(filters_of(save), (Filters{{"Video", {"mp4", "m4v"}}, {"GIF", {"gif"}}}));

  // With no title given, an open dialog's title defaults to "Open".
  FileDialogRequest folder = file_dialog_request({{"directory", true}}, false);
  EXPECT_TRUE(folder.folder);
  EXPECT_EQ(folder.title, "Open");
  // A save dialog never picks a folder.
  EXPECT_FALSE(file_dialog_request({{"directory", true}}, true).folder);
}

TEST(FileDialogArgs, MalformedFiltersAreLeftOutInsteadOfEndingTheProgram) {
  using Filters = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // Each case pairs input with the filters expected: entries that are not objects are dropped, an
  // object with a missing or mistyped name or extensions keeps an entry with an empty name, only
  // string extensions survive, and a "filters" value that is not an array gives none.
  const std::pair<json, Filters> cases[] = {
      {json::parse(R"({"filters":[1]})"), {}},
      {json::parse(R"({"filters":[null]})"), {}},
      {json::parse(R"({"filters":["*.png", true, [], 2.5]})"), {}},
      {json::parse(R"({"filters":{"name":"x"}})"), {}},
      {json::parse(R"({"filters":"png"})"), {}},
      {json::parse(R"({"filters":null})"), {}},
      {json::parse(R"({"filters":[{}]})"), {{"", {}}}},
      {json::parse(R"({"filters":[{"name":1,"extensions":"png"}]})"), {{"", {}}}},
      {json::parse(R"({"filters":[{"name":"A","extensions":[1,null,"png",{},["gif"]]}]})"), {{"A", {"png"}}}},
      {json::parse(R"({"filters":[7,{"name":"B","extensions":["b"]}]})"), {{"B", {"b"}}}},
  };
  // Both dialog kinds are run, so filter parsing must not depend on whether the dialog saves.
  for (const auto& [args, filters] : cases)
    for (bool save : {false, true}) EXPECT_EQ(filters_of(file_dialog_request(args, save)), filters) << args;
}

TEST(FileDialogArgs, ListsAreBounded) {
  json extensions = json::array();
  for (int i = 0; i < 1000; ++i) extensions.push_back("e" + std::to_string(i));
  json filters = json::array();
  for (int i = 0; i < 1000; ++i) filters.push_back({{"name", "f"}, {"extensions", extensions}});
  // A thousand filters of a thousand extensions each must be cut to kMaxFileFilters filters of
  // kMaxFilterExtensions extensions, keeping the first ones ("e0" stays in front).
  FileDialogRequest request = file_dialog_request({{"filters", filters}}, false);
  ASSERT_EQ(request.filters.size(), kMaxFileFilters);
  for (const auto& f : request.filters) {
    ASSERT_EQ(f.extensions.size(), kMaxFilterExtensions);
    EXPECT_EQ(f.extensions.front(), "e0");
  }
}

TEST(FileDialogArgs, MistypedValuesTakeTheirDefaults) {
  // An empty object and one whose every field has the wrong type must both yield the defaults.
  for (const json& args : {json::object(), json{{"title", 1}, {"defaultPath", {1}}, {"directory", "yes"}}}) {
    FileDialogRequest request = file_dialog_request(args, false);
    EXPECT_EQ(request.title, "Open") << args;
    EXPECT_EQ(request.default_path, "");
    EXPECT_FALSE(request.folder);
    // The default title follows the dialog: "Save" for a save dialog, "Open" otherwise.
    EXPECT_EQ(file_dialog_request(args, true).title, "Save");
  }
}

TEST(MessageDialogArgs, KindButtonsAndLabels) {
  using Kind = MessageDialogRequest::Kind;
  // Kind must match exactly, so "ERROR" or a number falls back to info; ok_cancel is set only by
  // the string "okCancel", not by an array holding it.
  const std::tuple<json, Kind, bool> cases[] = {
      {json::object(), Kind::info, false},
      {{{"kind", "error"}, {"buttons", "okCancel"}}, Kind::error, true},
      {{{"kind", "warning"}, {"buttons", "ok"}}, Kind::warning, false},
      {{{"kind", 3}, {"buttons", {"okCancel"}}}, Kind::info, false},
      {{{"kind", "ERROR"}}, Kind::info, false},
  };
  for (const auto& [args, kind, ok_cancel] : cases) {
    MessageDialogRequest request = message_dialog_request(args);
    EXPECT_EQ(request.kind, kind) << args;
    EXPECT_EQ(request.ok_cancel, ok_cancel) << args;
  }
  // A message that is not a string becomes empty; the title defaults to "Kivo" and the labels to
  // "OK" and "Cancel".
  MessageDialogRequest plain = message_dialog_request({{"message", 5}});
  EXPECT_EQ(plain.title, "Kivo");
  EXPECT_EQ(plain.message, "");
  EXPECT_EQ(plain.ok_label, "OK");
  EXPECT_EQ(plain.cancel_label, "Cancel");
  // Strings given for all four fields replace every default.
  MessageDialogRequest own = message_dialog_request(
      {{"title", "T"}, {"message", "M"}, {"okLabel", "Discard"}, {"cancelLabel", "Keep"}});
  EXPECT_EQ(own.title, "T");
  EXPECT_EQ(own.message, "M");
  EXPECT_EQ(own.ok_label, "Discard");
  EXPECT_EQ(own.cancel_label, "Keep");
}

}  // namespace
}  // namespace kivo::platform

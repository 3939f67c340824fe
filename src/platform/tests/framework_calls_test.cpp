// The engine-neutral half of the page's framework calls: the name, the capability gate, the
// lenient argument readers, the window options and the listener counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/event_listeners.h"
#include "platform/framework_args.h"
#include "platform/framework_calls.h"
#include "platform/window_options_args.h"

namespace kivo::platform {
namespace {

using nlohmann::json;

// framework_operation answers only for names that start with the exact, case-sensitive prefix
// plugin:, and it turns every bar after that prefix into a colon. A bare plugin: still gives an
// empty operation rather than none.
TEST(FrameworkCalls, NamesBecomeTheCapabilitysOperations) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"plugin:app|version", "app:version"},
      {"plugin:webview|create_webview_window", "webview:create_webview_window"},
      {"plugin:a|b|c", "a:b:c"},  // every bar, as the capability could never grant it
      {"plugin:", ""},
      {"save_file", std::nullopt},  // the program's own command
      {"Plugin:app|version", std::nullopt},
      {"xplugin:app|version", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, operation] : cases) EXPECT_EQ(framework_operation(name), operation) << name;
}

// A call is refused when its window is not among the capability's windows or its operation is not
// among its operations. The refusal names the call as the page wrote it.
TEST(FrameworkCalls, TheCapabilityGatesByWindowAndOperation) {
  Capability cap;
  cap.windows = {"main", "picker"};
  cap.operations = {"app:version", "event:listen"};
  struct Case {
    const char* window;
    const char* operation;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"main", "app:version", std::nullopt},
      {"picker", "event:listen", std::nullopt},
      {"main", "app:name", "plugin:app|name is not allowed for window `main`"},
      {"player", "app:version", "plugin:app|version is not allowed for window `player`"},
      {"", "app:version", "plugin:app|version is not allowed for window ``"},  // a view of no window
  };
  for (const auto& c : cases) {
    std::string name = "plugin:" + std::string(c.operation);
    // Turns the operation back into the page's name: the search starts past index 6, the colon of
    // plugin:, so app:version becomes plugin:app|version.
    name[name.find(':', 7)] = '|';
    EXPECT_EQ(refuse_framework_call(cap, c.window, name, c.operation), c.refusal) << c.window << " " << c.operation;
  }
}

TEST(FrameworkCalls, AnAbsentOperationIsNamedAsThePageCalledIt) {
  // The text gives the operation in the page's form, with plugin: before it and a bar in place of
  // its colon.
  EXPECT_EQ(absent_operation_text("window:set_icon"), "plugin:window|set_icon is not available in Kivo");
  EXPECT_EQ(absent_operation_text("tray:new"), "plugin:tray|new is not available in Kivo");
}

TEST(FrameworkArgs, ABodyThatIsNoObjectReadsAsAnEmptyOne) {
  const json object = {{"label", "main"}};
  // An object body comes back by reference, as the very object passed in.
  EXPECT_EQ(&args_object(object), &object);
  // Null, an array, a string and a number each read as an empty object.
  for (const json& other : {json(), json::array({1}), json("main"), json(3)}) {
    EXPECT_TRUE(args_object(other).is_object()) << other;
    EXPECT_TRUE(args_object(other).empty()) << other;
  }
}

TEST(FrameworkArgs, TextTakesOnlyStrings) {
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"key", "value"}}, "value"},
      {{{"key", ""}}, ""},
      {{{"key", 1}}, "fallback"},
      {{{"key", nullptr}}, "fallback"},
      {{{"key", json::array({"value"})}}, "fallback"},
      {{{"other", "value"}}, "fallback"},
      {json::array({"key"}), "fallback"},  // a filter entry that is no object
      {json(), "fallback"},
  };
  for (const auto& [args, text] : cases) EXPECT_EQ(text_arg(args, "key", "fallback"), text) << args;
  // With no fallback given, a missing key reads as the empty string.
  EXPECT_EQ(text_arg(json::object(), "key"), "");
}

TEST(FrameworkArgs, IntegersDropTheirFractionAndFlagsTakeOnlyBooleans) {
  // integer_arg drops the fraction toward zero, 3.7 to 3 and -2.5 to -2. It gives nothing for
  // non-numbers and for any value whose truncation falls outside int: 2147483647.9 truncates into
  // range, but 2147483648.0 does not.
  const std::vector<std::pair<json, std::optional<int>>> integers = {
      {3, 3}, {-4, -4}, {3.7, 3}, {-2.5, -2}, {0, 0},
      {"3", std::nullopt}, {true, std::nullopt}, {nullptr, std::nullopt},
      // Only what an int holds: a number beyond it is no integer of these calls.
      {2147483647, 2147483647}, {-2147483648LL, -2147483648}, {2147483647.9, 2147483647}, {-2147483648.9, -2147483648},
      {2147483648LL, std::nullopt}, {-2147483649LL, std::nullopt}, {4294967296ULL, std::nullopt},
      {18446744073709551615ULL, std::nullopt}, {-9223372036854775807LL - 1, std::nullopt},
      {2147483648.0, std::nullopt}, {1e10, std::nullopt}, {-1e300, std::nullopt}, {1.7976931348623157e308, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt}, {std::nan(""), std::nullopt},
  };
  for (const auto& [value, expected] : integers)
    EXPECT_EQ(integer_arg(json{{"key", value}}, "key"), expected) << value;
  EXPECT_EQ(integer_arg(json::object(), "key"), std::nullopt);

  // Each row is value, fallback, result. Only a boolean is read, so 1 with fallback false stays
  // false, and null with fallback true stays true.
  const std::vector<std::tuple<json, bool, bool>> flags = {
      {true, false, true}, {false, true, false}, {"true", false, false}, {1, false, false}, {0, true, true},
      {nullptr, true, true},
  };
  for (const auto& [value, fallback, expected] : flags)
    EXPECT_EQ(flag_arg(json{{"key", value}}, "key", fallback), expected) << value << " / " << fallback;
  EXPECT_TRUE(flag_arg(json::object(), "key", true));
}

TEST(FrameworkArgs, ListsAreReadUpToTheirBound) {
  const json args = {{"list", {1, 2, 3, 4}}, {"text", "1234"}, {"object", {{"a", 1}}}};
  EXPECT_EQ(list_arg(args, "list", 10).size(), 4u);
  // A bound below the list's length keeps its first entries, in order.
  auto first = list_arg(args, "list", 2);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1], 2);
  EXPECT_TRUE(list_arg(args, "list", 0).empty());
  // A string, an object or a missing key gives an empty list, as does a body that is no object.
  for (const char* key : {"text", "object", "absent"}) EXPECT_TRUE(list_arg(args, key, 10).empty()) << key;
  EXPECT_TRUE(list_arg(json::array({1}), "list", 10).empty());
}

TEST(WindowOptionsArgs, WhatIsMissingTakesTheDefaults) {
  // Three bodies: an empty one, one with every field of the wrong type, and one with numbers
  // outside int. Each falls back to the same defaults, with no position given.
  for (const json& args : {json::object(),
                           json{{"url", 1}, {"title", false}, {"width", "640"}, {"maximized", "yes"}, {"visible", 0}, {"shadow", "no"}},
                           json{{"width", 1e12}, {"height", -4294967296LL}, {"x", 3e9}, {"y", -std::numeric_limits<double>::infinity()}}}) {
    WindowOptions o = window_options_from(args);
    // The default label is empty, which the fake backend's create_window refuses.
    EXPECT_EQ(o.label, "") << args;
    EXPECT_EQ(o.url, "index.html");
    EXPECT_EQ(o.title, "Kivo");
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_EQ(o.x, std::nullopt);
    EXPECT_EQ(o.y, std::nullopt);
    EXPECT_FALSE(o.maximized);
    EXPECT_TRUE(o.decorations);
    EXPECT_TRUE(o.shadow);
    EXPECT_FALSE(o.transparent);
    EXPECT_FALSE(o.always_on_top);
    EXPECT_FALSE(o.skip_taskbar);
    EXPECT_TRUE(o.resizable);
    EXPECT_TRUE(o.focus);
    EXPECT_TRUE(o.visible);
  }
}

TEST(WindowOptionsArgs, ThePagesOptionsAreReadUnderTheirNames) {
  // Flags named with two words are read under camelCase keys, and a width of 1920.0 reads as the
  // integer 1920.
  const json args = {{"label", "picker"},      {"url", "index.html?window=picker"},
                     {"title", "Pick"},        {"width", 1920.0},
                     {"height", 1080},         {"x", -1920},
                     {"y", 0},                 {"maximized", true},
                     {"decorations", false},   {"shadow", false},
                     {"transparent", true},
                     {"alwaysOnTop", true},    {"skipTaskbar", true},
                     {"resizable", false},     {"focus", false},
                     {"visible", false}};
  WindowOptions o = window_options_from(args);
  EXPECT_EQ(o.label, "picker");
  EXPECT_EQ(o.url, "index.html?window=picker");
  EXPECT_EQ(o.title, "Pick");
  EXPECT_EQ(o.width, 1920);
  EXPECT_EQ(o.height, 1080);
  EXPECT_EQ(o.x, -1920);
  EXPECT_EQ(o.y, 0);
  EXPECT_TRUE(o.maximized);
  EXPECT_FALSE(o.decorations);
  EXPECT_FALSE(o.shadow);
  EXPECT_TRUE(o.transparent);
  EXPECT_TRUE(o.always_on_top);
  EXPECT_TRUE(o.skip_taskbar);
  EXPECT_FALSE(o.resizable);
  EXPECT_FALSE(o.focus);
  EXPECT_FALSE(o.visible);
  // Only one coordinate: the window keeps it, and the backend places it only with both.
  WindowOptions half = window_options_from({{"x", 10}});
  EXPECT_EQ(half.x, 10);
  EXPECT_EQ(half.y, std::nullopt);
}

// Listeners are counted per event, and an event is listened to while its count is above zero, so
// two listens need two unlistens.
TEST(EventListeners, AnEventReachesTheWindowWhileOneOfItsListenersIsLeft) {
  EventListeners l;
  EXPECT_FALSE(l.listens("kivos:message"));
  l.listen("kivos:message");
  l.listen("kivos:message");
  l.listen("window:close-requested");
  l.unlisten("kivos:message");
  EXPECT_TRUE(l.listens("kivos:message"));
  l.unlisten("kivos:message");
  EXPECT_FALSE(l.listens("kivos:message"));
  EXPECT_TRUE(l.listens("window:close-requested"));

  // Removing more than were added leaves no debt behind: the next listen counts.
  l.unlisten("kivos:message");
  l.unlisten("never");
  l.listen("kivos:message");
  EXPECT_TRUE(l.listens("kivos:message"));
  EXPECT_FALSE(l.listens("never"));

  // clear drops every event's count at once.
  l.clear();
  EXPECT_FALSE(l.listens("kivos:message"));
  EXPECT_FALSE(l.listens("window:close-requested"));
}

}  // namespace
}  // namespace kivo::platform

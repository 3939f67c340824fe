// The engine-neutral half of the bridge: a page call's way to a framework operation or a
// command, with the framework's operations on a backend without a toolkit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/page_calls.h"
#include "platform/tests/fake_app.h"
#include "platform/tests/fake_framework.h"

namespace kivo::platform {
namespace {

using nlohmann::json;
using testing::FakeApp;
using testing::FakeFramework;

// The capability grants the three page windows and the listed operations. window:set_icon is among
// them, so its call gets the absence text rather than a refusal, while app:name is not granted.
AppContext context() {
  AppContext c;
  c.version = "1.0.0";
  c.product_name = "Kivo";
  c.capability.windows = {"main", "picker", "player"};
  for (const char* op : {"app:version", "dialog:open", "dialog:save", "dialog:message", "event:emit", "event:listen",
                         "window:set_size", "window:set_position", "window:title", "window:inner_size",
                         "window:destroy", "window:set_icon", "webview:create_webview_window"})
    c.capability.operations.insert(op);
  return c;
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class PageCalls : public ::testing::Test {
 protected:
  // Routes one call and answers its one reply, which every call gives before routing returns here.
  InvokeReply call(std::string name, std::string_view body, std::string window = "main", bool raw = false) {
    std::optional<InvokeReply> reply;
    int answers = 0;
    route_page_call(framework, app, commands, PageCall{std::move(name), std::move(window), raw, bytes(body)},
                    Responder([&](InvokeReply r) {
                      reply = std::move(r);
                      ++answers;
                    }));
    EXPECT_EQ(answers, 1);
    return reply.value_or(InvokeReply::error("no answer"));
  }

  FakeApp app;
  FakeFramework framework{context()};
  std::vector<CommandBody> bodies;  // what the one command "echo" was given
  // Any name but echo is declined with false, which the router turns into Command <name> not
  // found.
  CommandHandler commands = [this](CommandCall& c) {
    if (c.name != "echo") return false;
    bodies.push_back(c.body);
    c.responder.respond(InvokeReply::null());
    return true;
  };
};

TEST_F(PageCalls, NamesGoToTheFrameworkOrToTheCommands) {
  struct Case {
    std::string name, window;
    InvokeReply::Kind kind;
    std::string text;
  };
  // The echo row comes from no window at all and still runs. Command names are matched
  // case-sensitively and are echoed whole in the error, even at 100,000 characters.
  const Case cases[] = {
      {"plugin:app|version", "main", InvokeReply::Kind::json, "\"1.0.0\""},
      {"plugin:app|version", "other", InvokeReply::Kind::error, "plugin:app|version is not allowed for window `other`"},
      {"plugin:app|version", "", InvokeReply::Kind::error, "plugin:app|version is not allowed for window ``"},
      {"plugin:app|name", "main", InvokeReply::Kind::error, "plugin:app|name is not allowed for window `main`"},
      {"plugin:window|set_icon", "main", InvokeReply::Kind::error, "plugin:window|set_icon is not available in Kivo"},
      {"echo", "", InvokeReply::Kind::json, "null"},
      {"Echo", "main", InvokeReply::Kind::error, "Command Echo not found"},
      {"", "main", InvokeReply::Kind::error, "Command  not found"},
      {std::string(100'000, 'n'), "main", InvokeReply::Kind::error, "Command " + std::string(100'000, 'n') + " not found"},
  };
  for (const auto& c : cases) {
    InvokeReply reply = call(c.name, "{}", c.window);
    EXPECT_EQ(reply.kind, c.kind) << c.name.substr(0, 40);
    EXPECT_EQ(reply.text, c.text) << c.name.substr(0, 40);
  }
}

TEST_F(PageCalls, BodiesThatAreNoJsonOrNestTooDeepReadAsNull) {
  // deep opens kMaxJsonDepth arrays, so closed nests exactly to the limit and parses, while one
  // more level around it reads as null.
  const std::string deep(kMaxJsonDepth, '[');
  const std::string closed = deep + std::string(kMaxJsonDepth, ']');
  const std::pair<std::string, json> cases[] = {
      {R"({"a":1})", {{"a", 1}}},
      {"", nullptr},
      {"{", nullptr},
      {"NaN", nullptr},
      {R"({"a":1} x)", nullptr},
      {closed, json::parse(closed)},
      {"[" + closed + "]", nullptr},
      {std::string(1'000'000, '['), nullptr},
      {std::string(1'000'000, '{'), nullptr},
      // Brackets inside strings do not nest, escaped quotes or not.
      {R"(["[[[[\"{{{{", "]]]"])", json::array({"[[[[\"{{{{", "]]]"})},
  };
  // Each text is parsed alone and also sent to echo, which must get the same value in a body
  // marked not raw.
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(parse_call_body(bytes(text)), value) << text.substr(0, 40);
    bodies.clear();
    call("echo", text);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_FALSE(bodies[0].raw);
    EXPECT_EQ(bodies[0].json, value) << text.substr(0, 40);
  }
}

TEST_F(PageCalls, RawBodiesReachCommandsWholeAndReadAsNoArgumentsElsewhere) {
  // A raw body reaches the command byte for byte, including bytes that are no JSON.
  call("echo", "\x01\x02{}", "main", true);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_TRUE(bodies[0].raw);
  const Bytes got(bodies[0].bytes.begin(), bodies[0].bytes.end());
  EXPECT_EQ(got, bytes("\x01\x02{}"));
  // To a framework operation a raw body is no arguments: the label nowhere is ignored and the
  // calling window's title comes back, where a JSON body would give window not found.
  EXPECT_EQ(call("plugin:window|title", R"({"label":"nowhere"})", "main", true).text, "\"Kivo\"");
}

TEST_F(PageCalls, WindowOperationsNameTheirWindowOrTheCaller) {
  // Without a label the operation acts on the calling window.
  EXPECT_EQ(call("plugin:window|title", "{}", "picker").text, "\"Kivo\"");
  framework.windows["picker"].title = "Pick";
  EXPECT_EQ(call("plugin:window|title", "{}", "picker").text, "\"Pick\"");
  EXPECT_EQ(call("plugin:window|title", R"({"label":"picker"})").text, "\"Pick\"");
  InvokeReply missing = call("plugin:window|title", R"({"label":"gone"})");
  EXPECT_EQ(missing.kind, InvokeReply::Kind::error);
  EXPECT_EQ(missing.text, "window not found: gone");
  // A label that is no text is ignored the same way.
  EXPECT_EQ(call("plugin:window|title", R"({"label":7})").text, "\"Kivo\"");  // a label that is no text

  EXPECT_EQ(call("plugin:window|destroy", R"({"label":"player"})").text, "null");
  EXPECT_FALSE(framework.has_window("player"));
  // Destroying a window that is already gone still answers null.
  EXPECT_EQ(call("plugin:window|destroy", R"({"label":"player"})").text, "null");
}

TEST_F(PageCalls, SizesAndPositionsBeyondAnIntTakeTheirDefaults) {
  // A size that is no int takes 1: 480.9 truncates to 480, while 1e10, 2147483648, null, a string
  // or a missing height each give 1.
  const std::tuple<std::string, int, int> sizes[] = {
      {R"({"width":640,"height":480.9})", 640, 480},
      {R"({"width":1e10,"height":-3e9})", 1, 1},
      {R"({"width":2147483648,"height":18446744073709551615})", 1, 1},
      {R"({"width":"640","height":null})", 1, 1},
      {R"({"width":1e400})", 1, 1},
  };
  for (const auto& [body, width, height] : sizes) {
    EXPECT_EQ(call("plugin:window|set_size", body).text, "null") << body;
    EXPECT_EQ(framework.windows["main"].width, width) << body;
    EXPECT_EQ(framework.windows["main"].height, height) << body;
  }
  // Only x is out of range: it becomes 0 while y keeps -20.
  EXPECT_EQ(call("plugin:window|set_position", R"({"x":-2147483649,"y":-20})").text, "null");
  EXPECT_EQ(framework.windows["main"].x, 0);
  EXPECT_EQ(framework.windows["main"].y, -20);
  // The reply's keys come out sorted, and the size is what the last case left.
  EXPECT_EQ(call("plugin:window|inner_size", "{}").text, R"({"height":1,"width":1})");
}

TEST_F(PageCalls, DialogsWithMalformedFiltersOpenWithoutThem) {
  // Filters that are no objects, or whose extensions are null, still open the dialog once, with no
  // extension taken from them.
  for (const char* name : {"plugin:dialog|save", "plugin:dialog|open"})
    for (const char* body : {R"({"filters":[1]})", R"({"filters":[null]})", R"({"filters":[{"extensions":[null]}]})"}) {
      framework.file_dialogs.clear();
      EXPECT_EQ(call(name, body).text, "null") << name << " " << body;
      ASSERT_EQ(framework.file_dialogs.size(), 1u);
      for (const auto& f : framework.file_dialogs[0].filters) EXPECT_TRUE(f.extensions.empty()) << body;
    }
  // A message whose kind and buttons are of the wrong type still opens, and the fake answers
  // false.
  EXPECT_EQ(call("plugin:dialog|message", R"({"kind":[],"buttons":{}})").text, "false");
}

TEST_F(PageCalls, EventsCarryTheirPayloadAndNameAsText) {
  EXPECT_EQ(call("plugin:event|emit", R"({"event":"kivo:ready","payload":{"a":[1]}})").text, "null");
  // A name that is no text is emitted as the empty name, and a missing payload as null.
  EXPECT_EQ(call("plugin:event|emit", R"({"event":5})").text, "null");
  ASSERT_EQ(framework.events.size(), 2u);
  EXPECT_EQ(framework.events[0].first, "kivo:ready");
  EXPECT_EQ(framework.events[0].second, json({{"a", {1}}}));
  EXPECT_EQ(framework.events[1].first, "");
  EXPECT_TRUE(framework.events[1].second.is_null());
  EXPECT_EQ(call("plugin:event|listen", R"({"event":"kivos:message"})").text, "null");
  EXPECT_EQ(framework.listened, std::vector<std::string>{"+kivos:message"});
}

TEST_F(PageCalls, AWindowIsMadeOnlyWithALabelOfItsOwn) {
  // A width of 1e99 is no int, so the new window takes the default width of 800.
  EXPECT_EQ(call("plugin:webview|create_webview_window", R"({"label":"extra","width":1e99})").text, "null");
  EXPECT_EQ(framework.windows["extra"].width, 800);
  // The label is taken now, so the fake refuses a second window under it.
  InvokeReply again = call("plugin:webview|create_webview_window", R"({"label":"extra"})");
  EXPECT_EQ(again.kind, InvokeReply::Kind::error);
  // A label that is no text reads as empty, and no window is made under an empty label.
  EXPECT_EQ(call("plugin:webview|create_webview_window", R"({"label":["x"]})").kind, InvokeReply::Kind::error);
}

}  // namespace
}  // namespace kivo::platform

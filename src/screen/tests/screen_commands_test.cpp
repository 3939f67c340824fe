// The screen commands against the real X server of the test run (scripts/with-services.sh
// starts Xvfb). Tests may run side by side on one server, so each keeps to its own part of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "lib/commands.h"
#include "platform/tests/fake_app.h"
#include "platform/x11/testing/test_windows.h"

namespace kivo {
namespace {

using nlohmann::json;
using platform::InvokeReply;
using platform::x11::testing::TestDisplay;
using testing::CallRecorder;
using testing::FakeApp;
using testing::json_body;

// Dispatches one command with a fresh FakeApp and recorder and returns its reply; the count is
// checked before waiting, so each screen command must reply before dispatch returns.
InvokeReply call(const std::string& name, json args = json::object()) {
  FakeApp app;
  CallRecorder recorder;
  auto call = recorder.make(name, json_body(std::move(args)), &app);
  EXPECT_TRUE(dispatch_command(call));
  EXPECT_EQ(recorder.count(), 1) << name << " answers before the dispatcher returns";
  return recorder.wait();
}

// The text of a screen_patch reply, which is expected to be JSON.
std::string patch(int x, int y, int radius) {
  InvokeReply reply = call("screen_patch", {{"x", x}, {"y", y}, {"radius", radius}});
  EXPECT_EQ(reply.kind, InvokeReply::Kind::json) << reply.text;
  return reply.text;
}

void expect_json(const InvokeReply& reply, const std::string& text) {
  EXPECT_EQ(reply.kind, InvokeReply::Kind::json) << reply.text;
  EXPECT_EQ(reply.text, text);
}

void expect_error(const InvokeReply& reply, const std::string& text) {
  EXPECT_EQ(reply.kind, InvokeReply::Kind::error);
  EXPECT_EQ(reply.text, text);
}

// Sets an environment variable for one scope.
class EnvironmentValue {
 public:
  // A null value unsets the variable for the scope; on exit the old value is restored, or the
  // variable is unset if it had none. `name` is kept only as a pointer, so it must outlive the
  // object.
  EnvironmentValue(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvironmentValue() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ScreenCommands : public ::testing::Test {
 protected:
  // The slot is process-wide, so each test starts and ends with a drop and no copy passes from one
  // test to the next.
  void SetUp() override {
    ASSERT_TRUE(display) << "no X display: run the tests under scripts/with-services.sh";
    call("screen_drop");
  }
  void TearDown() override { call("screen_drop"); }
  TestDisplay display;
};

TEST_F(ScreenCommands, GrabCopiesTheWholeRootFromItsOrigin) {
  // The grab reports the root's origin and the size of the display the fixture opened.
  InvokeReply reply = call("screen_grab");
  expect_json(reply, R"({"x":0,"y":0,"width":)" + std::to_string(display.width()) + R"(,"height":)" +
                         std::to_string(display.height()) + "}");
}

TEST_F(ScreenCommands, PatchesReadTheColoursOfTheScreenInRowsFromTheTop) {
  // A 3 × 3 grid of one-pixel windows, every pixel its own colour.
  const int left = 300, top = 400;
  // The row sets the top byte and the column the middle byte, plus 7, so colour(0, 0) is 0x202007
  // and every pixel of the grid differs.
  auto colour = [](int column, int row) { return std::uint32_t(0x200000 * (row + 1) + 0x2000 * (column + 1) + 7); };
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) display.show(left + column, top + row, 1, 1, colour(column, row));
  // Pure red and pure blue beside it.
  display.show(320, 400, 2, 2, 0xff0000);
  display.show(330, 400, 2, 2, 0x0000ff);
  expect_json(call("screen_grab"), R"({"x":0,"y":0,"width":)" + std::to_string(display.width()) + R"(,"height":)" +
                                       std::to_string(display.height()) + "}");

  json grid = json::array();
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) grid.push_back(colour(column, row));
  // Radius 1 around the grid's centre covers exactly the 3 × 3 grid, read row by row from the top,
  // so it matches the grid in that order.
  EXPECT_EQ(patch(left + 1, top + 1, 1), grid.dump());
  EXPECT_EQ(patch(left, top, 0), "[" + std::to_string(colour(0, 0)) + "]");
  EXPECT_EQ(patch(left + 2, top + 2, 0), "[" + std::to_string(colour(2, 2)) + "]");
  // (321, 401) lies inside the 2 × 2 red window at (320, 400), and 16711680 is 0xff0000.
  EXPECT_EQ(patch(321, 401, 0), "[16711680]");
  EXPECT_EQ(patch(330, 400, 0), "[255]");

  // The centre of the loupe's 9 × 9 patch is entry 40.
  json loupe = json::parse(patch(left + 1, top + 1, 4));
  // Radius 4 gives 9 × 9 = 81 entries; the centre is row 4, column 4, at 4 × 9 + 4 = 40, one step
  // up and left is 3 × 9 + 3 = 30, and one down and right is 50.
  ASSERT_EQ(loupe.size(), 81u);
  EXPECT_EQ(loupe[40], colour(1, 1));
  EXPECT_EQ(loupe[30], colour(0, 0));
  EXPECT_EQ(loupe[50], colour(2, 2));
}

TEST_F(ScreenCommands, PatchesAtTheScreensCornersAndOutsideItHoldNulls) {
  ASSERT_EQ(call("screen_grab").kind, InvokeReply::Kind::json);
  const int w = display.width(), h = display.height();
  // Lists the indices of the null entries and checks that every other entry is an unsigned number
  // no larger than 0xffffff.
  auto nulls_at = [](const std::string& text) {
    std::vector<int> at;
    json entries = json::parse(text);
    for (int i = 0; i < int(entries.size()); ++i) {
      if (entries[i].is_null()) at.push_back(i);
      else EXPECT_TRUE(entries[i].is_number_unsigned() && entries[i].get<std::uint32_t>() <= 0xffffff) << text;
    }
    return at;
  };
  // At radius 1, (0, 0) loses the top row 0, 1, 2 and the left column 3, 6, and (w - 1, 0) loses
  // the top row and the right column 5, 8; at radius 0, a point just past any edge gives one null
  // and the centre gives none.
  const std::pair<std::array<int, 3>, std::vector<int>> cases[] = {
      {{0, 0, 1}, {0, 1, 2, 3, 6}},
      {{w - 1, 0, 1}, {0, 1, 2, 5, 8}},
      {{0, h - 1, 1}, {0, 3, 6, 7, 8}},
      {{w - 1, h - 1, 1}, {2, 5, 6, 7, 8}},
      {{w / 2, 0, 1}, {0, 1, 2}},
      {{-1, -1, 0}, {0}},
      {{w, h / 2, 0}, {0}},
      {{w / 2, h, 0}, {0}},
      {{w / 2, h / 2, 0}, {}},
  };
  for (const auto& [point, nulls] : cases)
    EXPECT_EQ(nulls_at(patch(point[0], point[1], point[2])), nulls) << point[0] << "," << point[1];
}

TEST_F(ScreenCommands, WithoutACopyOrWithANegativeRadiusPatchesAreEmpty) {
  // Without a copy every patch is empty, even one whose radius a copy would refuse.
  EXPECT_EQ(patch(10, 10, 4), "[]");
  EXPECT_EQ(patch(10, 10, 0), "[]");
  EXPECT_EQ(patch(10, 10, 99999), "[]");
  ASSERT_EQ(call("screen_grab").kind, InvokeReply::Kind::json);
  // With a copy, a negative radius still gives [].
  EXPECT_EQ(patch(10, 10, -1), "[]");
  EXPECT_EQ(json::parse(patch(10, 10, 0)).size(), 1u);
  // Dropping an already empty slot answers null as well.
  expect_json(call("screen_drop"), "null");
  expect_json(call("screen_drop"), "null");
  EXPECT_EQ(patch(10, 10, 0), "[]");
}

TEST_F(ScreenCommands, TheCopyIsStillUntilTheNextGrabReplacesIt) {
  Window w = display.show(500, 600, 4, 4, 0xff0000);
  ASSERT_EQ(call("screen_grab").kind, InvokeReply::Kind::json);
  // Repainting changes the screen but not the stored copy: the patch reads red until the next
  // grab, which then reads green, 65280 being 0x00ff00.
  display.repaint(w, 0x00ff00);
  EXPECT_EQ(patch(501, 601, 0), "[16711680]");
  ASSERT_EQ(call("screen_grab").kind, InvokeReply::Kind::json);
  EXPECT_EQ(patch(501, 601, 0), "[65280]");
}

TEST_F(ScreenCommands, AFailedGrabSaysWhyAndKeepsTheEarlierCopy) {
  display.show(700, 600, 2, 2, 0x0000ff);
  ASSERT_EQ(call("screen_grab").kind, InvokeReply::Kind::json);
  {
    // Relies on no X server answering at :987, so opening it fails.
    EnvironmentValue display_name("DISPLAY", ":987");
    expect_error(call("screen_grab"), "no screen to read: the X display :987 cannot be opened");
  }
  {
    EnvironmentValue display_name("DISPLAY", nullptr);
    expect_error(call("screen_grab"),
                 "no screen to read: there is no X display (the screen is copied through X11; under Wayland "
                 "that needs Xwayland)");
  }
  // Both failed grabs left the earlier copy in place, so the blue window still reads 255.
  EXPECT_EQ(patch(700, 600, 0), "[255]");
}

TEST_F(ScreenCommands, PatchArgumentsAreCheckedAsTheDispatcherChecksThem) {
  ASSERT_EQ(call("screen_grab").kind, InvokeReply::Kind::json);
  const std::pair<json, const char*> cases[] = {
      {{{"y", 1}, {"radius", 0}},
       "invalid args `x` for command `screen_patch`: command screen_patch missing required key x"},
      {{{"x", 1}, {"y", "2"}, {"radius", 0}},
       "invalid args `y` for command `screen_patch`: invalid type: string \"2\", expected i32"},
      {{{"x", 1}, {"y", 2}, {"radius", 1.5}},
       "invalid args `radius` for command `screen_patch`: invalid type: floating point `1.5`, expected i32"},
      {{{"x", 4294967296}, {"y", 2}, {"radius", 0}},
       "invalid args `x` for command `screen_patch`: invalid value: integer `4294967296`, expected i32"},
  };
  // Each case leaves out a key or gives a value that is not an i32; 4294967296 is 2^32.
  for (const auto& [args, text] : cases) expect_error(call("screen_patch", args), text);
  // A patch with more entries than the copy has pixels: the radius 23,000 once took the host
  // 19.5 GiB and a minute.
  const std::string pixels = std::to_string(std::int64_t(display.width()) * display.height());
  // The side squared is 46339² = 2147302921 for 23169 and 46341² = 2147488281 for 23170, either
  // side of 2^31; for INT32_MAX the side is 4294967295 and its square still fits in an unsigned
  // 64-bit value. The expected text relies on each square exceeding the copy's pixel count.
  for (int radius : {23000, 23169, 23170, INT32_MAX}) {
    const std::uint64_t side = 2 * std::uint64_t(radius) + 1;
    expect_error(call("screen_patch", {{"x", 1}, {"y", 2}, {"radius", radius}}),
                 "invalid args `radius` for command `screen_patch`: a patch of " + std::to_string(side * side) +
                     " entries is larger than the screen copy of " + pixels + " pixels");
  }
}

// An X server of the test's own, for what the run's server does not show: a server that does
// not share memory, and one of 16-bit colours.
class PrivateServer {
 public:
  // Starts Xvfb with the given screen spec; name() stays empty when it could not start or reported
  // no display.
  PrivateServer(const std::string& screen, bool shared_memory) {
    int ends[2];
    // O_CLOEXEC keeps the pipe out of other children, and the launcher takes the write end and
    // hands it to Xvfb as fd 3.
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    g_subprocess_launcher_take_fd(launcher, ends[1], 3);
    std::vector<const char*> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp"};
    // "-extension MIT-SHM" turns the shared memory extension off.
    if (!shared_memory) argv.insert(argv.end(), {"-extension", "MIT-SHM"});
    argv.push_back(nullptr);
    process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), nullptr);
    g_object_unref(launcher);
    // Xvfb writes its display number once it listens.
    std::string number;
    // Reads one byte at a time up to the newline, each wait bounded by 10 seconds; a failed poll
    // or read ends the loop with whatever was read so far.
    pollfd ready{ends[0], POLLIN, 0};
    char c = 0;
    while (process_ && poll(&ready, 1, 10'000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateServer() {
    if (!process_) return;
    // Kills the server, then reaps it before releasing the handle.
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
  }
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  const std::string& name() const { return name_; }

 private:
  GSubprocess* process_ = nullptr;
  std::string name_;
};

TEST_F(ScreenCommands, ServersWithoutSharedMemoryOrWithSixteenBitColoursAreCopiedToo) {
  struct Case {
    const char* what;
    const char* screen;
    bool shared_memory;
    std::uint32_t red, blue;  // pure red and blue as the server's pixel values
  };
  // At 16 bits, pure red and blue are 0xf800 and 0x001f in the 5-6-5 layout, and the patch must
  // still report them as 16711680 and 255.
  const Case cases[] = {
      {"no shared memory", "320x240x24", false, 0xff0000, 0x0000ff},
      {"16-bit colours", "320x240x16", true, 0xf800, 0x001f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateServer server(c.screen, c.shared_memory);
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    {
      // TestDisplay and the grab both read DISPLAY, so within this scope both use the private
      // server.
      EnvironmentValue display_name("DISPLAY", server.name().c_str());
      TestDisplay own;
      ASSERT_TRUE(own);
      own.show(10, 20, 3, 3, c.red);
      own.show(300, 200, 3, 3, c.blue);
      expect_json(call("screen_grab"), R"({"x":0,"y":0,"width":320,"height":240})");
      EXPECT_EQ(patch(11, 21, 0), "[16711680]");
      EXPECT_EQ(patch(301, 201, 0), "[255]");
    }
    // Back on the run's server while this one still answers: the held connection to it closes.
    ASSERT_EQ(call("screen_grab").kind, InvokeReply::Kind::json);
  }
}

}  // namespace
}  // namespace kivo

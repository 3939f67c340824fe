/*
 * Tests show_file_in_folder against a private session bus brought up for each fixture test. A
 * fixture can put its own file manager on that bus, which records each ShowItems call and either
 * answers it or refuses it. The fallback opener is replaced by one that records the folder URIs it
 * is given. Answers arrive through the default main context, so tests pump it. They check that the
 * file manager gets the file's URI, and that the parent folder is opened only when no file manager
 * holds the name or it refuses.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/glib_owners.h"
#include "files/show_in_folder.h"
#include "files/tests/file_helpers.h"

namespace kivo::files {
namespace {

// Introspection data for the one method the test file manager serves: ShowItems takes an array of
// URIs and a startup id string.
constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
    "<arg type='s' name='StartupId' direction='in'/></method>"
    "</interface></node>";

// Runs the main loop until `done` holds or the time is up.
bool run_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  // Each iteration polls without blocking, so the loop spins until done or the deadline. Pumping
  // with a predicate that never holds lets pending messages be handled for the whole limit.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

std::string path_of_uri(const std::string& uri) {
  GCharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  // Decodes a file URI back to a path so tests compare paths; any other URI yields a marker text
  // that fails the comparison.
  return path ? path.get() : "<not a file uri: " + uri + ">";
}

// A session bus of the test's own, and optionally a file manager on it that records what it is
// asked to show.
class ShowInFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  // The manager's object is unregistered and its connection closed and released before the bus
  // under it is brought down.
  void TearDown() override {
    if (manager_) {
      g_dbus_connection_unregister_object(manager_.get(), registration_);
      g_dbus_connection_close_sync(manager_.get(), nullptr, nullptr);
      manager_.reset();
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // refuse: the file manager answers every call with an error.
  void start_file_manager(bool refuse) {
    refuse_ = refuse;
    GError* error = nullptr;
    // The file manager's own connection to the test bus; the object is registered and the name
    // requested on it.
    manager_.reset(g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    ASSERT_TRUE(manager_) << (error ? error->message : "");
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(manager_.get(), "/org/freedesktop/FileManager1",
                                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    ASSERT_GT(registration_, 0u);
    // Requests the name org.freedesktop.FileManager1 with flags 0. The call waits for its reply,
    // so the request is settled before the test calls the code under test.
    GVariant* owned = g_dbus_connection_call_sync(
        manager_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    ASSERT_TRUE(owned);
    g_variant_unref(owned);
  }

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_data) {
    auto* self = static_cast<ShowInFolder*>(self_data);
    const char** uris = nullptr;
    const char* startup = nullptr;
    // ^a&s gives a newly allocated array of strings borrowed from the parameters. The array is
    // freed with g_free below; the strings are not.
    g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
    self->method_ = method;
    self->startup_id_ = startup;
    // Only the latest call's method, startup id and URIs are kept; calls_ counts every call.
    self->shown_.clear();
    for (const char** u = uris; u && *u; ++u) self->shown_.push_back(*u);
    g_free(uris);
    ++self->calls_;
    if (self->refuse_)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
    else
      g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // The opener of the fallback, recording instead of starting a program.
  OpenFolder recording_opener() {
    return [this](const std::string& uri) -> std::optional<Failure> {
      opened_.push_back(uri);
      return std::nullopt;
    };
  }

  GTestDBus* bus_ = nullptr;
  GObjectPtr<GDBusConnection> manager_;
  unsigned registration_ = 0;
  bool refuse_ = false;
  int calls_ = 0;
  std::string method_, startup_id_;
  std::vector<std::string> shown_;
  std::vector<std::string> opened_;
};

TEST_F(ShowInFolder, AsksTheFileManagerToShowTheFileByItsAddress) {
  start_file_manager(false);
  testing::TempFolder folder;
  std::filesystem::create_directory(folder.file("dir with space"));
  const std::string cases[] = {
      folder.file("walk.kivo"),
      folder.file("dir with space/-n \"quoted\" 100% #1 ?.kivo"),  // not existing, and odd on purpose
      folder.file("\xC3\xBCmlaut \xE2\x9C\x8F.png"),
      folder.file("x /select,\"y\".kivo"),
  };
  testing::write_bytes(cases[0], testing::text_bytes("PK"));
  for (const auto& path : cases) {
    int before = calls_;
    EXPECT_EQ(show_file_in_folder(path, recording_opener()), std::nullopt) << path;
    // show_file_in_folder can return before the manager has handled the call, so the loop is
    // pumped until one more call has been recorded.
    ASSERT_TRUE(run_loop_until([&] { return calls_ > before; })) << path;
    EXPECT_EQ(method_, "ShowItems");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(shown_[0].starts_with("file:///")) << shown_[0];
    // URI escaping must round-trip: spaces, quotes, '%', '#' and '?' in a name decode back to the
    // lexically normal path.
    EXPECT_EQ(path_of_uri(shown_[0]), std::filesystem::path(path).lexically_normal().string());
    EXPECT_EQ(startup_id_, "");
  }
  // Let any late answers arrive: a file manager that took the call means no folder is opened.
  run_loop_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(opened_.empty());
}

TEST_F(ShowInFolder, ARelativePathIsShownFromTheCurrentFolder) {
  start_file_manager(false);
  EXPECT_EQ(show_file_in_folder("art/walk.kivo", recording_opener()), std::nullopt);
  ASSERT_TRUE(run_loop_until([&] { return calls_ == 1; }));
  ASSERT_EQ(shown_.size(), 1u);
  // The relative path is made absolute against the current folder before it is sent.
  EXPECT_EQ(path_of_uri(shown_[0]), (std::filesystem::current_path() / "art/walk.kivo").string());
}

TEST_F(ShowInFolder, WithoutAFileManagerTheFolderIsOpenedInstead) {
  testing::TempFolder folder;
  std::string path = folder.file("walk.kivo");
  EXPECT_EQ(show_file_in_folder(path, recording_opener()), std::nullopt);
  ASSERT_TRUE(run_loop_until([&] { return !opened_.empty(); }));
  ASSERT_EQ(opened_.size(), 1u);
  // With no owner of the name on the bus, the fallback opens the file's parent folder, here the
  // temp folder.
  EXPECT_EQ(path_of_uri(opened_[0]), folder.path().string());
}

TEST_F(ShowInFolder, AFileManagerThatRefusesLeavesTheFolderToTheDefaultHandler) {
  start_file_manager(true);
  EXPECT_EQ(show_file_in_folder("/art/walk.kivo", recording_opener()), std::nullopt);
  ASSERT_TRUE(run_loop_until([&] { return !opened_.empty(); }));
  // Exactly one refused call, then the fallback opens /art, the parent of /art/walk.kivo.
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(opened_, std::vector<std::string>{"file:///art"});
}

TEST_F(ShowInFolder, TheRootFolderIsItsOwnFolder) {
  // No file manager is started. "/" has no parent, so the root itself is opened.
  EXPECT_EQ(show_file_in_folder("/", recording_opener()), std::nullopt);
  ASSERT_TRUE(run_loop_until([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_, std::vector<std::string>{"file:///"});
}

TEST_F(ShowInFolder, AnEmptyPathOrOneHoldingANulIsRefusedWithoutAsking) {
  start_file_manager(false);
  // Empty answers ENOENT and an embedded NUL answers EINVAL. After 300 ms of pumping, neither the
  // manager nor the opener has been reached.
  EXPECT_EQ(show_file_in_folder("", recording_opener()), Failure{system_error_text(ENOENT)});
  EXPECT_EQ(show_file_in_folder(std::string("/art/a\0b", 8), recording_opener()),
            Failure{system_error_text(EINVAL)});
  run_loop_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(calls_, 0);
  EXPECT_TRUE(opened_.empty());
}

TEST(ShowInFolderWithoutABus, OpensTheFolderAtOnceAndAnswersThatFailure) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivo-test-bus", 1);
  std::vector<std::string> opened;
  auto failing = [&](const std::string& uri) -> std::optional<Failure> {
    opened.push_back(uri);
    return Failure{"no folder handler"};
  };
  EXPECT_EQ(show_file_in_folder("/art/walk.kivo", failing), Failure{"no folder handler"});
  EXPECT_EQ(opened, std::vector<std::string>{"file:///art"});
}

}  // namespace
}  // namespace kivo::files

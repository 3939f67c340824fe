#include "files/show_in_folder.h"

#include <gio/gio.h>

#include <cerrno>
#include <memory>

#include "platform/glib_owners.h"
#include "files/path_checks.h"

namespace kivo::files {

namespace {

// What the D-Bus answer needs, handed to GIO's callback and taken back there.
struct PendingShow {
  std::string folder_uri;
  OpenFolder open_folder;
};

void on_show_items_answer(GObject* connection, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingShow> pending(static_cast<PendingShow*>(data));
  GError* raw_error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &raw_error);
  GErrorPtr error(raw_error);
  if (answer) {
    g_variant_unref(answer);
    return;
  }
  // No file manager took the call (none installed, none running, or it refused): show the folder.
  // The command has answered long ago, so a failure here has no one to go to.
  pending->open_folder(pending->folder_uri);
}

}  // namespace

std::optional<Failure> open_folder_with_default_handler(const std::string& folder_uri) {
  GError* raw_error = nullptr;
  // Starts the handler and returns; the handler is neither waited for nor watched.
  if (g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, &raw_error)) return std::nullopt;
  GErrorPtr error(raw_error);
  return Failure{error ? error->message : "the folder could not be opened"};
}

std::optional<Failure> show_file_in_folder(const std::string& path, OpenFolder open_folder) {
  if (auto refused = refuse_nul_in_path(path)) return refused;
  if (path.empty()) return Failure{system_error_text(ENOENT)};

  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectPtr<GFile> parent(g_file_get_parent(file.get()));
  GCharPtr file_uri(g_file_get_uri(file.get()));
  GCharPtr folder_uri(g_file_get_uri(parent ? parent.get() : file.get()));

  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr bus_error(raw_error);
  if (!bus) return open_folder(folder_uri.get());

  const char* uris[] = {file_uri.get(), nullptr};
  auto pending = std::make_unique<PendingShow>(PendingShow{folder_uri.get(), std::move(open_folder)});
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_show_items_answer, pending.release());
  return std::nullopt;
}

}  // namespace kivo::files

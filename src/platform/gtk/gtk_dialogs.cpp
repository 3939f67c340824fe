// The system's message, open and save dialogs. Each shows without blocking the loop and
// answers its page call when the user has chosen.
#include <sys/stat.h>

#include "platform/dialog_start.h"
#include "platform/gtk/gtk_app.h"
#include "platform/save_name.h"

namespace kivo::platform::gtk {

namespace {

using nlohmann::json;

// Keeps a responder alive for as long as its dialog exists; a dialog destroyed without an
// answer (its window closed) answers null.
struct Pending {
  Responder responder;
};

void attach(GtkWidget* dialog, Responder responder) {
  auto* pending = std::make_unique<Pending>(Pending{std::move(responder)}).release();
  g_object_set_data_full(G_OBJECT(dialog), "kivo-pending", pending,
                         [](gpointer p) {
                           auto* owned = static_cast<Pending*>(p);
                           if (!owned->responder.answered()) owned->responder.respond(InvokeReply::null());
                           delete owned;
                         });
}

Pending* pending_of(GtkDialog* dialog) {
  return static_cast<Pending*>(g_object_get_data(G_OBJECT(dialog), "kivo-pending"));
}

GtkWindow* parent_of(Window* parent) { return parent ? parent->window : nullptr; }

// Answers a file dialog's call with `answer` and closes the dialog.
void answer_file_dialog(GtkDialog* dialog, json answer) {
  pending_of(dialog)->responder.respond(InvokeReply::json(std::move(answer)));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// GTK's own words, in the user's language, for the question it asks itself before replacing.
const char* gtk_text(const char* text) { return g_dgettext("gtk30", text); }

// Something other than a folder is at `path`: saving there replaces it.
bool would_replace(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// GTK's replace question, asked of the file that will be written rather than of the name
// typed: Replace answers the save dialog with `path`, Cancel leaves the dialog open for
// another name.
void ask_to_replace(GtkDialog* chooser, const std::string& path) {
  GCharPtr name(g_filename_display_basename(path.c_str()));
  GCharPtr folder_path(g_path_get_dirname(path.c_str()));
  GCharPtr folder(g_filename_display_basename(folder_path.get()));
  GtkWidget* question = gtk_message_dialog_new(
      GTK_WINDOW(chooser), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, gtk_text("A file named “%s” already exists.  Do you want to replace it?"), name.get());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question), gtk_text("The file already exists in “%s”.  Replacing it will overwrite its contents."),
      folder.get());
  // Titled like the program's other questions; GTK leaves its own without a title.
  gtk_window_set_title(GTK_WINDOW(question), g_get_application_name());
  gtk_dialog_add_button(GTK_DIALOG(question), gtk_text("_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(question), gtk_text("_Replace"), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  g_object_set_data_full(G_OBJECT(question), "kivo-path", g_strdup(path.c_str()), g_free);
  g_signal_connect(question, "response", G_CALLBACK(+[](GtkDialog* q, gint response, gpointer chooser) {
                     std::string path = static_cast<const char*>(g_object_get_data(G_OBJECT(q), "kivo-path"));
                     gtk_widget_destroy(GTK_WIDGET(q));
                     if (response == GTK_RESPONSE_ACCEPT) answer_file_dialog(GTK_DIALOG(chooser), path);
                   }),
                   chooser);
  gtk_widget_show_all(question);
}

}  // namespace

void show_message_dialog(GtkApp& app, Window* parent, const MessageDialogRequest& request, Responder responder) {
  if (!app.dialogs_enabled()) return responder.respond(InvokeReply::error("dialogs are not available"));
  using Kind = MessageDialogRequest::Kind;
  GtkMessageType type = request.kind == Kind::error     ? GTK_MESSAGE_ERROR
                        : request.kind == Kind::warning ? GTK_MESSAGE_WARNING
                                                        : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(parent_of(parent), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  // Buttons: one OK, or OK and Cancel with the page's own labels.
  if (request.ok_cancel)
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  attach(dialog, std::move(responder));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer) {
                     pending_of(d)->responder.respond(InvokeReply::json(response == GTK_RESPONSE_OK));
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   nullptr);
  gtk_widget_show_all(dialog);
}

void show_file_dialog(GtkApp& app, Window* parent, const FileDialogRequest& request, Responder responder) {
  if (!app.dialogs_enabled()) return responder.respond(InvokeReply::error("dialogs are not available"));
  const bool save = request.save;
  const bool folder = request.folder;
  GtkFileChooserAction action = save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), parent_of(parent), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, save ? "_Save" : folder ? "_Select" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // GTK's own replace question would ask of the typed name, before the extension is added.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);

  for (const auto& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    g_object_set_data_full(G_OBJECT(filter), "kivo-extension", g_strdup(filter_extension(f).c_str()), g_free);
    gtk_file_chooser_add_filter(chooser, filter);
  }
  const std::string& start = request.default_path;
  if (folder) {
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    gtk_file_chooser_set_current_folder(chooser, folder_dialog_start(start, pictures ? pictures : "", g_get_home_dir()).c_str());
  } else if (!start.empty()) {
    GCharPtr dir(g_path_get_dirname(start.c_str()));
    GCharPtr base(g_path_get_basename(start.c_str()));
    if (g_path_is_absolute(start.c_str())) gtk_file_chooser_set_current_folder(chooser, dir.get());
    if (save) gtk_file_chooser_set_current_name(chooser, base.get());
  }

  attach(dialog, std::move(responder));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer save) {
                     GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
                     GCharPtr path(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser) : nullptr);
                     if (!path) return answer_file_dialog(d, nullptr);
                     if (!GPOINTER_TO_INT(save)) return answer_file_dialog(d, path.get());
                     GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
                     auto* extension = filter ? static_cast<const char*>(g_object_get_data(G_OBJECT(filter), "kivo-extension"))
                                              : nullptr;
                     std::string written = with_extension(path.get(), extension ? extension : "");
                     if (would_replace(written)) return ask_to_replace(d, written);
                     answer_file_dialog(d, written);
                   }),
                   GINT_TO_POINTER(save));
  gtk_widget_show_all(dialog);
}

}  // namespace kivo::platform::gtk

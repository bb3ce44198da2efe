/*
 * Shows the desktop's open, save and folder choosers without blocking the caller. The three public
 * methods hand their action, filters and proposed name to show, which builds the dialog and parks
 * it with the callback in a heap-allocated PendingDialog. The response signal later brings that
 * object to on_response, which frees it and then calls the callback once, with a path or with
 * nothing.
 */
#include "file_dialogs.hpp"

#include "glib_holders.hpp"

#include <gtk/gtk.h>

namespace trevalo::gtk {
namespace {

// "mp3" becomes "*.[mM][pP]3", so that CLIP.MP3 is offered as well.
std::string case_insensitive_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

struct PendingDialog {
  DialogService::PathCallback done;
  GRef<GtkFileChooserNative> dialog;
};

// Takes ownership of the pending object, so it must run once per dialog. The path stays empty when
// the user cancels, and also when the chosen file has no local path.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
    if (file) {
      GCharPtr local(g_file_get_path(file.get()));
      if (local) {
        path = std::string(local.get());
      }
    }
  }
  // The handler's data is about to be freed, so a further response must not reach it.
  g_signal_handlers_disconnect_by_data(dialog, data);
  // The callback is moved out because the reset deletes its holder and drops the dialog's
  // reference. It runs last, when nothing here is still needed, so it may open another dialog.
  auto done = std::move(pending->done);
  pending.reset();
  done(std::move(path));
}

void show(GtkWindow* parent, GtkFileChooserAction action, const std::vector<FileFilter>& filters,
          const char* proposed_name, DialogService::PathCallback done) {
  // The constructor returns a reference the caller owns, hence adopt; ref would leave one too many
  // and leak the dialog.
  auto owned = GRef<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr));
  GtkFileChooserNative* dialog = owned.get();
  if (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
    // Recent files, where the chooser starts otherwise, hold no folder to pick.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
    gtk_file_chooser_native_set_accept_label(dialog, "_Select");
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The chooser shows the first filter added until the user picks another.
  for (const auto& filter : filters) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(file_filter, case_insensitive_pattern(extension).c_str());
    }
    for (const auto& pattern : filter.patterns) {
      gtk_file_filter_add_pattern(file_filter, pattern.c_str());
    }
    // The chooser takes over the new filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), file_filter);
  }
  if (proposed_name != nullptr) {
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), proposed_name);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  }
  // The dialog lives until its answer, held by what is pending on it.
  auto* pending = new PendingDialog{std::move(done), std::move(owned)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace

void NativeFileDialogs::choose_file_to_open(const std::vector<FileFilter>& filters,
                                            PathCallback done) {
  show(parent_, GTK_FILE_CHOOSER_ACTION_OPEN, filters, nullptr, std::move(done));
}

void NativeFileDialogs::choose_file_to_save(const std::vector<FileFilter>& filters,
                                            const std::string& proposed_name, PathCallback done) {
  show(parent_, GTK_FILE_CHOOSER_ACTION_SAVE, filters, proposed_name.c_str(), std::move(done));
}

void NativeFileDialogs::choose_folder(PathCallback done) {
  show(parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, {}, nullptr, std::move(done));
}

} // namespace trevalo::gtk

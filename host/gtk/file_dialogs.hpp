#pragma once

#include "core/platform.hpp"

#include <gtk/gtk.h>

namespace trevalo::gtk {

// GtkFileChooserNative: the desktop portal where there is one, the GTK dialog otherwise.
// Each dialog is modal and transient for the main window once that is set, so it stays above
// the board and takes the input until it is answered.
class NativeFileDialogs final : public DialogService {
public:
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void choose_file_to_open(const std::vector<FileFilter>& filters, PathCallback done) override;
  void choose_file_to_save(const std::vector<FileFilter>& filters, const std::string& proposed_name,
                           PathCallback done) override;
  void choose_folder(PathCallback done) override;

private:
  GtkWindow* parent_ = nullptr;
};

} // namespace trevalo::gtk

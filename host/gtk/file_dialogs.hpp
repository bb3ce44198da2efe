#pragma once

#include "core/platform.hpp"

namespace trevalo::gtk {

// GtkFileChooserNative: the desktop portal where there is one, the GTK dialog otherwise.
class NativeFileDialogs final : public DialogService {
public:
  void choose_file_to_open(const FileFilter& filter, PathCallback done) override;
  void choose_file_to_save(const FileFilter& filter, const std::string& proposed_name,
                           PathCallback done) override;
};

} // namespace trevalo::gtk

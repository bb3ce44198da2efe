#pragma once

#include <string>
#include <string_view>

namespace trevalo::gtk {

// A name from outside (a device, a MIDI port) as a menu label: GTK reads an underscore in a
// label as the mark of its mnemonic, so each one is doubled to show as itself.
inline std::string menu_label(std::string_view text) {
  std::string label;
  label.reserve(text.size());
  for (const char c : text) {
    label += c;
    if (c == '_') {
      label += '_';
    }
  }
  return label;
}

} // namespace trevalo::gtk

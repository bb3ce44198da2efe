#pragma once

#include "core/result.hpp"
#include "event_emitter.hpp"
#include "glib_holders.hpp"
#include "sound_output.hpp"

#include <gtk/gtk.h>
#include <memory>

namespace trevalo::gtk {

// The Audio menu: Output lists the sound server's devices as radio items ("System default"
// first) and follows them as they come and go; Test tone asks the page for a short quiet tone.
class AudioMenu {
public:
  AudioMenu(GtkApplication* app, const EventEmitter& events, SoundOutput& output);
  AudioMenu(const AudioMenu&) = delete;
  AudioMenu& operator=(const AudioMenu&) = delete;
  AudioMenu(AudioMenu&&) = delete;
  AudioMenu& operator=(AudioMenu&&) = delete;
  ~AudioMenu();

  // Lists the devices as they are now, the choice marked.
  void refresh();

  [[nodiscard]] GMenuModel* model() const { return G_MENU_MODEL(menu_.get()); }

private:
  static void on_output_chosen(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void on_test_tone(GSimpleAction* action, GVariant* parameter, gpointer self);

  GtkApplication* app_;
  const EventEmitter& events_;
  SoundOutput& output_;
  GObjectPtr<GSimpleAction> choose_;
  GObjectPtr<GSimpleAction> test_tone_;
  GObjectPtr<GMenu> outputs_;
  GObjectPtr<GMenu> menu_;
};

// Puts the Audio menu into the application's menu bar, before its last menu (Help).
[[nodiscard]] Result<std::unique_ptr<AudioMenu>>
install_audio_menu(GtkApplication* app, const EventEmitter& events, SoundOutput& output);

} // namespace trevalo::gtk

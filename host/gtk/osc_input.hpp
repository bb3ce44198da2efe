#pragma once

#include "core/osc_remote.hpp"
#include "glib_holders.hpp"

#include <cstdint>
#include <functional>
#include <gio/gio.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace trevalo::gtk {

// The OSC listener: a UDP port on this computer's loopback, or on every interface when others
// may send, read on the main loop ahead of drawing. Its datagrams become remote actions.
class OscInput {
public:
  using Act = std::function<void(const nlohmann::json& action)>;
  // A sentence for the user: the port could not be opened.
  using Report = std::function<void(const std::string& text)>;

  OscInput(Act act, Report report) : act_(std::move(act)), report_(std::move(report)) {}
  ~OscInput();
  OscInput(const OscInput&) = delete;
  OscInput& operator=(const OscInput&) = delete;
  OscInput(OscInput&&) = delete;
  OscInput& operator=(OscInput&&) = delete;

  // Listens as `settings` say, at once: stops listening, or opens the port anew. A port that
  // cannot be opened (another program has it) is reported and OSC stays off until the settings
  // change.
  void apply(const OscSettings& settings);

  [[nodiscard]] bool listening() const { return socket_ != nullptr; }
  // The port listened on; 0 when not listening.
  [[nodiscard]] int port() const { return listening() ? settings_.port : 0; }

private:
  static gboolean on_readable(GSocket* socket, GIOCondition condition, gpointer data);
  void read_datagrams();
  void stop();
  void tell_once(const GSocketAddress* sender);

  Act act_;
  Report report_;
  OscSettings settings_;
  bool applied_ = false;
  GObjectPtr<GSocket> socket_;
  GSource* source_ = nullptr;
  OscRemote remote_;
  std::vector<std::uint8_t> buffer_;
  // Packets the app cannot use are counted; the first of them is told on stderr, so that a
  // sender set up wrongly is found without a flood of lines.
  bool told_ = false;
};

} // namespace trevalo::gtk

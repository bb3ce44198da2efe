#pragma once

#include "core/osc_remote.hpp"
#include "core/osc_throttle.hpp"
#include "glib_holders.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <gio/gio.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace trevalo::gtk {

// The OSC listener: a UDP port on this computer's loopback (IPv4 and IPv6), or on every
// interface when others may send, read on the main loop. Its datagrams become remote actions
// for the senders the passcode allows; a flood is thinned (core/osc_throttle.hpp) before it
// reaches the page, and what was dropped is told once a second.
class OscInput {
public:
  using Act = std::function<void(const nlohmann::json& action)>;
  // A sentence for the user: the port could not be opened (a failure), messages were dropped
  // (`information`: news that needs no answer).
  using Report = std::function<void(const std::string& text, bool information)>;

  OscInput(Act act, Report report) : act_(std::move(act)), report_(std::move(report)) {}
  ~OscInput();
  OscInput(const OscInput&) = delete;
  OscInput& operator=(const OscInput&) = delete;
  OscInput(OscInput&&) = delete;
  OscInput& operator=(OscInput&&) = delete;

  // Listens as `settings` say, at once: stops listening, or opens the port anew. A port that
  // cannot be opened (another program has it) is reported and OSC stays off until the settings
  // change. A passcode changed forgets the senders that gave the old one.
  void apply(const OscSettings& settings);

  [[nodiscard]] bool listening() const { return !listeners_.empty(); }
  // The port listened on; 0 when not listening.
  [[nodiscard]] int port() const { return listening() ? settings_.port : 0; }

private:
  struct Listener {
    OscInput* input;
    GObjectPtr<GSocket> socket;
    GSource* source = nullptr;
    bool flooded = false;
  };

  static gboolean on_readable(GSocket* socket, GIOCondition condition, gpointer data);
  static gboolean on_timer(gpointer data);
  void read_datagrams(Listener& listener);
  void pass_on();
  void stop();
  void tell_once(const sockaddr_storage& sender);

  // Datagrams read in one call, with their senders.
  struct OscBatch {
    static constexpr std::size_t size = 16;
    std::vector<std::uint8_t> bytes;
    std::array<mmsghdr, size> headers{};
    std::array<iovec, size> pieces{};
    std::array<sockaddr_storage, size> senders{};
  };

  Act act_;
  Report report_;
  OscSettings settings_;
  bool applied_ = false;
  // One socket for IPv4 and one for IPv6; each is read on its own.
  std::vector<std::unique_ptr<Listener>> listeners_;
  OscRemote remote_;
  OscThrottle throttle_;
  // The timer for the next turn of the throttle or its report, when one is due.
  guint timer_ = 0;
  OscBatch batch_;
  // Packets the app cannot use are counted; the first of them is told on stderr, so that a
  // sender set up wrongly is found without a flood of lines.
  bool told_ = false;
};

} // namespace trevalo::gtk

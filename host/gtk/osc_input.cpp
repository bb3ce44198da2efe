#include "osc_input.hpp"

#include <cstdint>
#include <cstdio>
#include <span>

namespace trevalo::gtk {
namespace {

// The largest UDP payload: no datagram is cut short.
constexpr std::size_t max_datagram = 65536;
// Datagrams read per main-loop turn: a flood cannot hold the window still; the socket stays
// readable, so the rest are read in the next turns.
constexpr int datagrams_per_turn = 64;

std::string address_text(const GSocketAddress* address) {
  if (address == nullptr || !G_IS_INET_SOCKET_ADDRESS(address)) {
    return "an unknown sender";
  }
  auto* inet = G_INET_SOCKET_ADDRESS(const_cast<GSocketAddress*>(address));
  const GCharPtr host(g_inet_address_to_string(g_inet_socket_address_get_address(inet)));
  return std::string(host.get()) + ":" + std::to_string(g_inet_socket_address_get_port(inet));
}

} // namespace

OscInput::~OscInput() {
  stop();
}

void OscInput::stop() {
  if (source_ != nullptr) {
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
  }
  if (socket_) {
    g_socket_close(socket_.get(), nullptr);
    socket_.reset();
  }
}

void OscInput::apply(const OscSettings& settings) {
  if (applied_ && settings == settings_ && listening() == settings.enabled) {
    return;
  }
  applied_ = true;
  settings_ = settings;
  stop();
  if (!settings.enabled) {
    return;
  }
  GError* raw_error = nullptr;
  GObjectPtr<GSocket> socket(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM,
                                          G_SOCKET_PROTOCOL_UDP, &raw_error));
  GErrorPtr error(raw_error);
  if (socket) {
    g_socket_set_blocking(socket.get(), FALSE);
    const GObjectPtr<GInetAddress> host(
        g_inet_address_new_from_string(settings.allow_others ? "0.0.0.0" : "127.0.0.1"));
    const GObjectPtr<GSocketAddress> address(
        g_inet_socket_address_new(host.get(), static_cast<guint16>(settings.port)));
    // Without reuse, a port another program listens on is refused instead of shared.
    if (g_socket_bind(socket.get(), address.get(), FALSE, &raw_error) == FALSE) {
      error.reset(raw_error);
      socket.reset();
    }
  }
  if (!socket) {
    const std::string port = std::to_string(settings.port);
    report_(g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE) != FALSE
                ? "OSC is off: port " + port + " is in use by another program"
                : "OSC is off: port " + port + " could not be opened (" + error_text(error.get()) +
                      ")");
    return;
  }
  socket_ = std::move(socket);
  source_ = g_socket_create_source(socket_.get(), G_IO_IN, nullptr);
  g_source_set_priority(source_, G_PRIORITY_HIGH);
  g_source_set_callback(source_, G_SOURCE_FUNC(on_readable), this, nullptr);
  g_source_attach(source_, nullptr);
}

gboolean OscInput::on_readable(GSocket* /*socket*/, GIOCondition /*condition*/, gpointer data) {
  static_cast<OscInput*>(data)->read_datagrams();
  return G_SOURCE_CONTINUE;
}

void OscInput::read_datagrams() {
  buffer_.resize(max_datagram);
  for (int i = 0; i < datagrams_per_turn; ++i) {
    GSocketAddress* raw_sender = nullptr;
    const gssize received =
        g_socket_receive_from(socket_.get(), &raw_sender, reinterpret_cast<gchar*>(buffer_.data()),
                              buffer_.size(), nullptr, nullptr);
    const GObjectPtr<GSocketAddress> sender(raw_sender);
    if (received < 0) {
      return; // nothing more to read (or an error the next datagram does not share)
    }
    const auto before = remote_.counts();
    const auto actions =
        remote_.receive(std::span(buffer_.data(), static_cast<std::size_t>(received)));
    if (remote_.counts().malformed != before.malformed ||
        remote_.counts().ignored != before.ignored) {
      tell_once(sender.get());
    }
    for (const auto& action : actions) {
      act_(action);
    }
  }
}

void OscInput::tell_once(const GSocketAddress* sender) {
  if (told_) {
    return;
  }
  told_ = true;
  std::fprintf(stderr, "trevalo: OSC from %s not used: %s (later ones are not told)\n",
               address_text(sender).c_str(), remote_.last_problem().c_str());
}

} // namespace trevalo::gtk

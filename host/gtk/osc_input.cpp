/*
 * Receives OSC over UDP on the main loop and passes on the actions it asks for. apply() opens an
 * IPv4 and, where possible, an IPv6 socket, each with its own source. When one is readable,
 * datagrams are read in batches, judged by remote_, and their actions offered to throttle_.
 * pass_on() then delivers what the throttle lets through and sets a single timer for the rest.
 * Both sockets share the batch buffer, the passcode state and the throttle, which works without
 * locks because the callbacks run on one main loop.
 */
#include "osc_input.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <span>

namespace trevalo::gtk {
namespace {

// The largest UDP payload: no datagram is cut short.
constexpr std::size_t max_datagram = 65536;
// Datagrams read per main-loop turn, in reads of a batch each: a flood cannot hold the window
// still; the socket stays readable, so the rest are read in the next turns.
constexpr int reads_per_turn = 4;

// Who sent a datagram: its address and port, as the passcode remembers them.
std::string sender_key(const sockaddr_storage& sender) {
  // The key is raw bytes, zeros included, so it is built with explicit lengths. IPv4 gives 4 + 2 =
  // 6 bytes and IPv6 gives 16 + 2 = 18, so keys of the two families cannot be equal. The port is
  // part of it: a program that sends from a new port counts as a new sender.
  if (sender.ss_family == AF_INET) {
    const auto& inet = reinterpret_cast<const sockaddr_in&>(sender);
    return std::string(reinterpret_cast<const char*>(&inet.sin_addr), sizeof inet.sin_addr) +
           std::string(reinterpret_cast<const char*>(&inet.sin_port), sizeof inet.sin_port);
  }
  const auto& inet6 = reinterpret_cast<const sockaddr_in6&>(sender);
  return std::string(reinterpret_cast<const char*>(&inet6.sin6_addr), sizeof inet6.sin6_addr) +
         std::string(reinterpret_cast<const char*>(&inet6.sin6_port), sizeof inet6.sin6_port);
}

// The sender as the user reads it: 127.0.0.1:9000, [::1]:9000.
std::string sender_text(const sockaddr_storage& sender) {
  // INET6_ADDRSTRLEN is long enough for either family. The port is stored in network order, hence
  // ntohs; the brackets keep an IPv6 address's own colons apart from the port.
  std::array<char, INET6_ADDRSTRLEN> host{};
  if (sender.ss_family == AF_INET) {
    const auto& inet = reinterpret_cast<const sockaddr_in&>(sender);
    inet_ntop(AF_INET, &inet.sin_addr, host.data(), host.size());
    return std::string(host.data()) + ":" + std::to_string(ntohs(inet.sin_port));
  }
  const auto& inet6 = reinterpret_cast<const sockaddr_in6&>(sender);
  inet_ntop(AF_INET6, &inet6.sin6_addr, host.data(), host.size());
  return "[" + std::string(host.data()) + "]:" + std::to_string(ntohs(inet6.sin6_port));
}

// A UDP socket bound to `host` and `port`, or why there is none. An IPv6 socket takes IPv6
// alone: IPv4 has its own.
GObjectPtr<GSocket> bound_socket(GSocketFamily family, const char* host, int port,
                                 GErrorPtr& error) {
  GError* raw_error = nullptr;
  GObjectPtr<GSocket> socket(
      g_socket_new(family, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, &raw_error));
  if (!socket) {
    error.reset(raw_error);
    return nullptr;
  }
  g_socket_set_blocking(socket.get(), FALSE);
  // This has to be set before binding. Where IPv6 sockets take IPv4 too by default, binding "::"
  // would clash with the IPv4 socket already on the same port.
  if (family == G_SOCKET_FAMILY_IPV6 &&
      g_socket_set_option(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, 1, &raw_error) == FALSE) {
    error.reset(raw_error);
    return nullptr;
  }
  // The host must be a numeric address, as names are not looked up here.
  const GObjectPtr<GInetAddress> address(g_inet_address_new_from_string(host));
  const GObjectPtr<GSocketAddress> socket_address(
      g_inet_socket_address_new(address.get(), static_cast<guint16>(port)));
  // Without reuse, a port another program listens on is refused instead of shared.
  if (g_socket_bind(socket.get(), socket_address.get(), FALSE, &raw_error) == FALSE) {
    error.reset(raw_error);
    return nullptr;
  }
  return socket;
}

// Rounds up, so that the timer does not fire just before anything is due: 2.3 ms left becomes 3. A
// time already past gives 0, as a negative wait would turn into a huge unsigned one.
guint milliseconds_until(OscThrottle::Clock::time_point when) {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - OscThrottle::Clock::now());
  return static_cast<guint>(std::max<std::int64_t>(0, wait.count()));
}

} // namespace

// The sources and the timer hold raw pointers to this object and its listeners, so they must go
// first.
OscInput::~OscInput() {
  stop();
}

void OscInput::stop() {
  // The source is destroyed before its listener, so no callback can meet a freed one; the unref
  // gives up the reference from g_socket_create_source. Closing the socket frees the port at once
  // for apply() to bind again.
  for (auto& listener : listeners_) {
    g_source_destroy(listener->source);
    g_source_unref(listener->source);
    g_socket_close(listener->socket.get(), nullptr);
  }
  listeners_.clear();
  if (timer_ != 0) {
    g_source_remove(timer_);
    timer_ = 0;
  }
}

void OscInput::apply(const OscSettings& settings) {
  // Done before the early return below, so the passcode is handed over on every call.
  remote_.set_passcode(settings.passcode);
  // Unchanged settings leave open sockets alone. `applied_` lets the first call through even if it
  // equals the defaults. After a failed open listening() is false while `enabled` is true, so
  // applying the same settings tries the port again.
  if (applied_ && settings == settings_ && listening() == settings.enabled) {
    return;
  }
  applied_ = true;
  settings_ = settings;
  // The old sockets must close before the new ones bind: a change of `allow_others` alone reuses
  // the same port, and binding refuses one still in use.
  stop();
  if (!settings.enabled) {
    return;
  }
  GErrorPtr error;
  auto ipv4 = bound_socket(G_SOCKET_FAMILY_IPV4, settings.allow_others ? "0.0.0.0" : "127.0.0.1",
                           settings.port, error);
  if (!ipv4) {
    const std::string port = std::to_string(settings.port);
    report_(g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE) != FALSE
                ? "OSC is off: port " + port + " is in use by another program"
                : "OSC is off: port " + port + " could not be opened (" + error_text(error.get()) +
                      ")",
            false);
    return;
  }
  GErrorPtr ipv6_error;
  auto ipv6 = bound_socket(G_SOCKET_FAMILY_IPV6, settings.allow_others ? "::" : "::1",
                           settings.port, ipv6_error);
  if (!ipv6) {
    // A machine without IPv6 still hears IPv4.
    std::fprintf(stderr, "trevalo: OSC listens on IPv4 only: %s\n",
                 error_text(ipv6_error.get()).c_str());
  }
  for (auto* socket : {&ipv4, &ipv6}) {
    if (!*socket) {
      continue;
    }
    // Each listener is allocated on its own because its source keeps a pointer to it, which must
    // stay valid when the vector grows or moves.
    auto listener = std::make_unique<Listener>(Listener{this, std::move(*socket)});
    listener->source = g_socket_create_source(listener->socket.get(), G_IO_IN, nullptr);
    g_source_set_priority(listener->source, G_PRIORITY_HIGH);
    g_source_set_callback(listener->source, G_SOURCE_FUNC(on_readable), listener.get(), nullptr);
    g_source_attach(listener->source, nullptr);
    listeners_.push_back(std::move(listener));
  }
}

gboolean OscInput::on_readable(GSocket* /*socket*/, GIOCondition /*condition*/, gpointer data) {
  auto& listener = *static_cast<Listener*>(data);
  listener.input->read_datagrams(listener);
  return G_SOURCE_CONTINUE;
}

void OscInput::read_datagrams(Listener& listener) {
  auto& batch = batch_;
  // Allocated at the first read and then reused: 16 slots of 65536 bytes, 1 MiB in all.
  if (batch.bytes.empty()) {
    batch.bytes.resize(max_datagram * OscBatch::size);
  }
  const int fd = g_socket_get_fd(listener.socket.get());
  bool drained = false;
  // At most 4 × 16 = 64 datagrams a turn. With 20 waiting, the first read takes 16 and the second
  // 4, which ends the loop.
  for (int read = 0; read < reads_per_turn && !drained; ++read) {
    // The headers are set up anew for each read, since the kernel overwrites the address length
    // with the sender's real one. Slot i begins at i × 65536, so slot 3 begins at 196608.
    for (std::size_t i = 0; i < OscBatch::size; ++i) {
      batch.pieces[i] = {batch.bytes.data() + i * max_datagram, max_datagram};
      batch.headers[i] = {};
      batch.headers[i].msg_hdr.msg_name = &batch.senders[i];
      batch.headers[i].msg_hdr.msg_namelen = sizeof batch.senders[i];
      batch.headers[i].msg_hdr.msg_iov = &batch.pieces[i];
      batch.headers[i].msg_hdr.msg_iovlen = 1;
    }
    // An error or an empty socket gives -1, so the loop over the batch is skipped and the socket
    // counts as drained.
    const int count = recvmmsg(fd, batch.headers.data(), OscBatch::size, MSG_DONTWAIT, nullptr);
    // Nothing more to read (or an error the next datagram does not share).
    drained = count < static_cast<int>(OscBatch::size);
    const auto now = OscThrottle::Clock::now();
    for (int i = 0; i < count; ++i) {
      const auto& sender = batch.senders[static_cast<std::size_t>(i)];
      const auto& header = batch.headers[static_cast<std::size_t>(i)];
      // A copy, so that the counters can be compared after receive() to see whether this datagram
      // was turned away.
      const auto before = remote_.counts();
      auto asked = remote_.receive(
          std::span(static_cast<const std::uint8_t*>(header.msg_hdr.msg_iov->iov_base),
                    header.msg_len),
          sender_key(sender), now);
      if (remote_.counts().malformed != before.malformed ||
          remote_.counts().ignored != before.ignored ||
          remote_.counts().refused != before.refused) {
        tell_once(sender);
      }
      if (asked.connected) {
        // The reply leaves through the socket the datagram came in on, so the sender sees it come
        // from the port it wrote to.
        const auto reply = osc_connect_reply();
        sendto(fd, reply.data(), reply.size(), MSG_DONTWAIT,
               reinterpret_cast<const sockaddr*>(&sender), header.msg_hdr.msg_namelen);
      }
      for (auto& action : asked.actions) {
        throttle_.offer(std::move(action), now);
      }
    }
  }
  // A flood is read below the window's input and drawing, and thinned before the page.
  if (drained == listener.flooded) {
    // Reached only when the stored state is out of date: not drained and not yet flooded starts a
    // flood, drained while flooded ends one. The priority is thus touched only on a change.
    listener.flooded = !drained;
    g_source_set_priority(listener.source, drained ? G_PRIORITY_HIGH : G_PRIORITY_DEFAULT_IDLE);
  }
  pass_on();
}

// Hands the page what crosses now, and keeps a timer for what is due next.
void OscInput::pass_on() {
  const auto now = OscThrottle::Clock::now();
  for (const auto& action : throttle_.take(now)) {
    act_(action);
  }
  if (auto text = throttle_.report(now)) {
    report_(*text, true);
  }
  // A timer already running is kept; when it fires, on_timer comes back here and the next time is
  // worked out afresh.
  if (timer_ != 0) {
    return;
  }
  const auto turn = throttle_.next_turn();
  const auto report = throttle_.next_report();
  // With nothing waiting and no report due no timer is set, so a quiet input does not wake the
  // app.
  if (!turn && !report) {
    return;
  }
  const auto when = turn && report ? std::min(*turn, *report) : turn ? *turn : *report;
  timer_ = g_timeout_add(milliseconds_until(when), on_timer, this);
}

gboolean OscInput::on_timer(gpointer data) {
  auto& input = *static_cast<OscInput*>(data);
  // Cleared before pass_on(), which would otherwise take this spent timer for a running one and
  // set no other.
  input.timer_ = 0;
  input.pass_on();
  return G_SOURCE_REMOVE;
}

void OscInput::tell_once(const sockaddr_storage& sender) {
  // The flag lasts as long as the object; applying new settings does not reset it.
  if (told_) {
    return;
  }
  told_ = true;
  std::fprintf(stderr, "trevalo: OSC from %s not used: %s (later ones are not told)\n",
               sender_text(sender).c_str(), remote_.last_problem().c_str());
}

} // namespace trevalo::gtk

/*
 * Talks to RealtimeKit over the system D-Bus, to read its limits and to ask for realtime priority
 * for a thread. The connection is fetched on first need and kept in bus_ for later calls. limits()
 * reads each value through number(), which unpacks what property() fetched. Calls are synchronous
 * and block the calling thread; failures come back as Error values.
 */
#include "realtime_kit.hpp"

#include "glib_holders.hpp"

#include <string>

namespace trevalo::gtk {
namespace {

constexpr const char* service = "org.freedesktop.RealtimeKit1";
constexpr const char* object_path = "/org/freedesktop/RealtimeKit1";
// Applies to each call: limits() makes two in a row, so it can wait about twice this long.
constexpr int call_timeout_ms = 2000;

// Takes ownership of `error`, which must not be null. Stripping removes the "GDBus.Error:name: "
// prefix of an error sent by the service, leaving its sentence.
Error error_of(GError* error) {
  GErrorPtr owned(error);
  g_dbus_error_strip_remote_error(owned.get());
  return Error{owned->message != nullptr ? owned->message : "unknown error"};
}

} // namespace

DbusRealtimeKit::~DbusRealtimeKit() {
  // Only this object's reference is given up: the system bus connection is shared within the
  // process.
  if (bus_ != nullptr) {
    g_object_unref(bus_);
  }
}

Result<GDBusConnection*> DbusRealtimeKit::bus() {
  if (bus_ == nullptr) {
    GError* error = nullptr;
    // A failure is not remembered: bus_ stays null, so the next call tries again.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (bus_ == nullptr) {
      return error_of(error);
    }
  }
  return bus_;
}

// On success the caller owns the value and must unref it, as number() does.
Result<GVariant*> DbusRealtimeKit::property(const char* name) {
  const auto connection = bus();
  if (const auto* error = failure_of(connection)) {
    return *error;
  }
  GError* error = nullptr;
  // The service's name is also its interface's name, so it is passed twice. Requiring "(v)" turns
  // a reply of another shape into an error, so the unpacking below always fits.
  GVariant* reply = g_dbus_connection_call_sync(
      std::get<GDBusConnection*>(connection), service, object_path,
      "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", service, name),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &error);
  if (reply == nullptr) {
    return error_of(error);
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

Result<std::int64_t> DbusRealtimeKit::number(const char* name) {
  const auto value = property(name);
  if (const auto* error = failure_of(value)) {
    return *error;
  }
  GVariant* variant = std::get<GVariant*>(value);
  std::int64_t result = 0;
  // The getters demand the exact type, so it is checked first; a value of neither type gives 0.
  if (g_variant_is_of_type(variant, G_VARIANT_TYPE_INT32) != FALSE) {
    result = g_variant_get_int32(variant);
  } else if (g_variant_is_of_type(variant, G_VARIANT_TYPE_INT64) != FALSE) {
    result = g_variant_get_int64(variant);
  }
  g_variant_unref(variant);
  return result;
}

Result<RealtimeKitLimits> DbusRealtimeKit::limits() {
  const auto priority = number("MaxRealtimePriority");
  if (const auto* error = failure_of(priority)) {
    return *error;
  }
  const auto usec = number("RTTimeUSecMax");
  if (const auto* error = failure_of(usec)) {
    return *error;
  }
  return RealtimeKitLimits{static_cast<int>(std::get<std::int64_t>(priority)),
                           std::get<std::int64_t>(usec)};
}

Result<std::monostate> DbusRealtimeKit::make_realtime(const AudioThread& thread, int priority) {
  const auto connection = bus();
  if (const auto* error = failure_of(connection)) {
    return *error;
  }
  GError* error = nullptr;
  // The casts matter: "(ttu)" reads two 64-bit values and one 32-bit value from variable
  // arguments. The reply's content is not used, only that one came.
  GVariant* reply = g_dbus_connection_call_sync(
      std::get<GDBusConnection*>(connection), service, object_path, service,
      "MakeThreadRealtimeWithPID",
      g_variant_new("(ttu)", static_cast<guint64>(thread.pid), static_cast<guint64>(thread.tid),
                    static_cast<guint32>(priority)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &error);
  if (reply == nullptr) {
    return error_of(error);
  }
  g_variant_unref(reply);
  return std::monostate{};
}

} // namespace trevalo::gtk

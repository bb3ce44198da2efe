#pragma once

#include "core/audio_priority.hpp"

#include <cstdint>
#include <gio/gio.h>

namespace trevalo::gtk {

// RealtimeKit on the system bus, asked synchronously (from the audio priority watch's own thread,
// never the main loop's).
class DbusRealtimeKit final : public RealtimeKit {
public:
  DbusRealtimeKit() = default;
  DbusRealtimeKit(const DbusRealtimeKit&) = delete;
  DbusRealtimeKit& operator=(const DbusRealtimeKit&) = delete;
  ~DbusRealtimeKit() override;
  Result<RealtimeKitLimits> limits() override;
  Result<std::monostate> make_realtime(const AudioThread& thread, int priority) override;

private:
  Result<GDBusConnection*> bus();
  Result<GVariant*> property(const char* name);
  // An integer property (int32 or int64), 0 for any other type.
  Result<std::int64_t> number(const char* name);

  GDBusConnection* bus_ = nullptr;
};

} // namespace trevalo::gtk

#pragma once

#include "core/audio_priority.hpp"
#include "realtime_kit.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace trevalo::gtk {

// Looks for the web engine's audio threads below this process and raises each new one (the engine
// starts them with the page's audio, and again after its web process is replaced). Works on a
// thread of its own: the requests go to the kernel and the system bus, never through the main
// loop. The first outcome is the start-up line "trevalo: audio at ...".
class AudioPriorityWatch {
public:
  AudioPriorityWatch();
  AudioPriorityWatch(const AudioPriorityWatch&) = delete;
  AudioPriorityWatch& operator=(const AudioPriorityWatch&) = delete;
  ~AudioPriorityWatch();

private:
  void run();

  LinuxThreadScheduler scheduler_;
  DbusRealtimeKit realtime_kit_;
  AudioPriority priority_{scheduler_, realtime_kit_};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace trevalo::gtk

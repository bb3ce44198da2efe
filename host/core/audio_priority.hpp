#pragma once

#include "result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace trevalo {

// The web engine renders Web Audio on a thread of its own and hands it to the sound server through
// two more; at normal priority, other programs on a busy machine keep them from a core for
// hundreds of milliseconds and the sound breaks. These three, and nothing else of the app, are
// raised to real-time priority.
struct AudioThread {
  long pid = 0;
  long tid = 0;
  std::string name;
};

// Whether a thread of the web engine takes part in rendering or delivering audio, by its name:
// the Web Audio render task ("webaudioSrcTask0"), the stream's thread that pushes what it renders
// ("webaudioSrc:src") and the sound server client's loop ("threaded-ml").
bool is_audio_thread_name(std::string_view name);

// The web engine processes ("WebKitWebProcess", cut to 15 characters by the kernel) below
// `ancestor`, read from a /proc tree: the app's own, not another program's that runs the same
// engine.
std::vector<long> find_web_processes(const std::filesystem::path& proc, long ancestor);

// The audio threads of every web engine process ("WebKitWebProcess", cut to 15 characters by the
// kernel) below `ancestor`, read from a /proc tree.
std::vector<AudioThread> find_audio_threads(const std::filesystem::path& proc, long ancestor);

inline constexpr int audio_realtime_priority = 10;
// How long a real-time audio thread may run without sleeping before the kernel stops it:
// RealtimeKit's own default ceiling. A thread that renders a 3 ms quantum and then waits never
// comes near it; one caught in a loop is ended instead of freezing the desktop.
inline constexpr std::uint64_t audio_realtime_limit_usec = 200'000;

// What the operating system offers for raising another process's thread.
class ThreadScheduler {
public:
  ThreadScheduler() = default;
  ThreadScheduler(const ThreadScheduler&) = delete;
  ThreadScheduler& operator=(const ThreadScheduler&) = delete;
  virtual ~ThreadScheduler() = default;
  // Caps the time `pid`'s real-time threads may run without sleeping.
  virtual Result<std::monostate> limit_realtime_time(long pid, std::uint64_t usec) = 0;
  // Makes the thread SCHED_FIFO at `priority`, where this process may do it itself (root,
  // CAP_SYS_NICE, or an RLIMIT_RTPRIO that allows the priority).
  virtual Result<std::monostate> make_realtime(const AudioThread& thread, int priority) = 0;
};

// RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus), which grants real-time priority
// to an unprivileged user's threads within its limits.
struct RealtimeKitLimits {
  int max_priority = 0;
  std::int64_t max_realtime_usec = 0;
};
class RealtimeKit {
public:
  RealtimeKit() = default;
  RealtimeKit(const RealtimeKit&) = delete;
  RealtimeKit& operator=(const RealtimeKit&) = delete;
  virtual ~RealtimeKit() = default;
  // Its limits; an error where it does not run (no system bus, not installed).
  virtual Result<RealtimeKitLimits> limits() = 0;
  virtual Result<std::monostate> make_realtime(const AudioThread& thread, int priority) = 0;
};

// How the audio threads got their priority.
enum class PriorityRoute { direct, realtime_kit, normal };

struct PriorityOutcome {
  PriorityRoute route = PriorityRoute::normal;
  int priority = 0;
  // The start-up line, without the program's prefix: "audio at real-time priority 10 through
  // RealtimeKit", or "audio at normal priority: <reason>".
  std::string line;
};

// Raises audio threads one by one, directly where the app may, else through RealtimeKit; the
// real-time time limit goes on the thread's process first, so no path leaves a thread unbounded.
// Remembers which threads it has raised, so a scan may hand it the same thread again.
class AudioPriority {
public:
  AudioPriority(ThreadScheduler& scheduler, RealtimeKit& realtime_kit)
      : scheduler_(scheduler), realtime_kit_(realtime_kit) {}

  // Raises the threads not seen before; answers the outcome of the first one ever raised (the
  // start-up line), once, or the outcome when it changes (a grant that is later refused).
  std::optional<PriorityOutcome> raise(const std::vector<AudioThread>& threads);

private:
  PriorityOutcome raise_one(const AudioThread& thread);

  ThreadScheduler& scheduler_;
  RealtimeKit& realtime_kit_;
  std::set<std::pair<long, long>> seen_;
  std::optional<std::string> last_line_;
};

// The operating system's own scheduler calls (sched_setscheduler, prlimit).
class LinuxThreadScheduler final : public ThreadScheduler {
public:
  Result<std::monostate> limit_realtime_time(long pid, std::uint64_t usec) override;
  Result<std::monostate> make_realtime(const AudioThread& thread, int priority) override;
};

} // namespace trevalo

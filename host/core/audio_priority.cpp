/*
 * Finds the audio threads of the web processes below an ancestor by reading a /proc tree, and
 * raises them to real-time priority. `raise` takes such a list and tries each new thread once
 * through `raise_one`, which sets the time limit, then makes the direct call, then turns to
 * RealtimeKit. A thread that cannot be raised yields an outcome at normal priority with the reason
 * in its line, and `raise` compares these lines to report only changes.
 */
#include "audio_priority.hpp"

#include "os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>

namespace trevalo {
namespace {

// A file that cannot be read, as when its process has just ended, gives an empty line, which then
// matches no name and parses as no number.
std::string first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::optional<long> number(const std::string& text) {
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used);
    // The whole text must be used up, so "12ab" is refused; "self" makes stol throw and ends in
    // the catch.
    return used == text.size() ? std::optional<long>(value) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The parent of `pid` from its stat line; the name in it may hold spaces and parentheses, so the
// fields are read after the last ')'.
std::optional<long> parent_of(const std::filesystem::path& proc, long pid) {
  const std::string stat = first_line(proc / std::to_string(pid) / "stat");
  const auto close = stat.rfind(')');
  // The four characters skipped are ") S "; a shorter line is refused here because substr throws
  // on a start past the end.
  if (close == std::string::npos || close + 4 > stat.size()) {
    return std::nullopt;
  }
  // ") S 1234 ...": the state, then the parent.
  const std::string rest = stat.substr(close + 4);
  return number(rest.substr(0, rest.find(' ')));
}

bool descends_from(const std::filesystem::path& proc, long pid, long ancestor) {
  // The walk ends at process 1 or after 64 levels, so it stays bounded even if processes change
  // while it reads. A process does not count as its own descendant.
  for (int depth = 0; depth < 64 && pid > 1; ++depth) {
    const auto parent = parent_of(proc, pid);
    if (!parent) {
      return false;
    }
    if (*parent == ancestor) {
      return true;
    }
    pid = *parent;
  }
  return false;
}

std::string describe(PriorityRoute route, int priority) {
  const std::string how =
      route == PriorityRoute::direct ? "as this user may" : "through RealtimeKit";
  return "audio at real-time priority " + std::to_string(priority) + " " + how;
}

} // namespace

bool is_audio_thread_name(std::string_view name) {
  return name.starts_with("webaudioSrc") || name == "threaded-ml";
}

std::vector<long> find_web_processes(const std::filesystem::path& proc, long ancestor) {
  std::vector<long> pids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(proc, error)) {
    const auto pid = number(entry.path().filename().string());
    // The name is compared first because the walk up the parents opens a stat file per level.
    if (pid && first_line(entry.path() / "comm") == "WebKitWebProces" &&
        descends_from(proc, *pid, ancestor)) {
      pids.push_back(*pid);
    }
  }
  return pids;
}

std::vector<AudioThread> find_audio_threads(const std::filesystem::path& proc, long ancestor) {
  std::vector<AudioThread> threads;
  for (const long pid : find_web_processes(proc, ancestor)) {
    // The process may have ended since it was found; its task folder then fails to open and the
    // loop has nothing to visit.
    std::error_code task_error;
    for (const auto& task :
         std::filesystem::directory_iterator(proc / std::to_string(pid) / "task", task_error)) {
      const auto tid = number(task.path().filename().string());
      std::string name = first_line(task.path() / "comm");
      if (tid && is_audio_thread_name(name)) {
        threads.push_back({pid, *tid, std::move(name)});
      }
    }
  }
  return threads;
}

PriorityOutcome AudioPriority::raise_one(const AudioThread& thread) {
  // The limit comes before either grant: if it cannot be set, the thread stays at normal priority
  // rather than run in real time without a bound.
  if (const auto limited = scheduler_.limit_realtime_time(thread.pid, audio_realtime_limit_usec);
      const auto* error = failure_of(limited)) {
    return {PriorityRoute::normal, 0,
            "audio at normal priority: its time limit could not be set (" + error->text + ")"};
  }
  const auto direct = scheduler_.make_realtime(thread, audio_realtime_priority);
  const auto* direct_error = failure_of(direct);
  // The direct refusal is kept, not returned, since RealtimeKit may still grant; its text is
  // needed only if RealtimeKit is unavailable too.
  if (direct_error == nullptr) {
    return {PriorityRoute::direct, audio_realtime_priority,
            describe(PriorityRoute::direct, audio_realtime_priority)};
  }
  const auto limits = realtime_kit_.limits();
  if (const auto* error = failure_of(limits)) {
    return {PriorityRoute::normal, 0,
            "audio at normal priority: not allowed to this user (" + direct_error->text +
                ") and RealtimeKit is not available (" + error->text + ")"};
  }
  const auto& kit = std::get<RealtimeKitLimits>(limits);
  // Real-time priorities start at 1, so a lower maximum leaves nothing to ask for.
  if (kit.max_priority < 1) {
    return {PriorityRoute::normal, 0, "audio at normal priority: RealtimeKit allows no priority"};
  }
  // RealtimeKit grants only to a process whose limit is at most its own.
  if (kit.max_realtime_usec > 0 &&
      static_cast<std::uint64_t>(kit.max_realtime_usec) < audio_realtime_limit_usec) {
    // A ceiling of 100000 lowers the limit from 200000 to 100000 before the request; a ceiling of
    // zero or less leaves the first limit in place.
    if (const auto limited = scheduler_.limit_realtime_time(
            thread.pid, static_cast<std::uint64_t>(kit.max_realtime_usec));
        const auto* error = failure_of(limited)) {
      return {PriorityRoute::normal, 0,
              "audio at normal priority: its time limit could not be set (" + error->text + ")"};
    }
  }
  // A maximum of 5 gives 5, and one of 20 gives 10; the check above keeps the result at 1 or more.
  const int priority = std::min(audio_realtime_priority, kit.max_priority);
  if (const auto granted = realtime_kit_.make_realtime(thread, priority);
      const auto* error = failure_of(granted)) {
    return {PriorityRoute::normal, 0,
            "audio at normal priority: RealtimeKit refused (" + error->text + ")"};
  }
  return {PriorityRoute::realtime_kit, priority, describe(PriorityRoute::realtime_kit, priority)};
}

std::optional<PriorityOutcome> AudioPriority::raise(const std::vector<AudioThread>& threads) {
  std::optional<PriorityOutcome> changed;
  for (const auto& thread : threads) {
    // The pair is recorded before the attempt, so a refused thread is not tried again either.
    if (!seen_.insert({thread.pid, thread.tid}).second) {
      continue;
    }
    auto outcome = raise_one(thread);
    // `last_line_` starts empty, so the first outcome always counts as a change. If several
    // threads change the line in one call, the last change is answered.
    if (outcome.line != last_line_) {
      last_line_ = outcome.line;
      changed = std::move(outcome);
    }
  }
  return changed;
}

Result<std::monostate> LinuxThreadScheduler::limit_realtime_time(long pid, std::uint64_t usec) {
  // Soft and hard limit are equal, so an unprivileged process cannot lift the soft one again.
  const rlimit limit{usec, usec};
  if (prlimit(static_cast<pid_t>(pid), RLIMIT_RTTIME, &limit, nullptr) != 0) {
    return Error{os_error_text(errno)};
  }
  return std::monostate{};
}

// Linux takes a thread id here, so the other threads of the process keep their scheduling.
Result<std::monostate> LinuxThreadScheduler::make_realtime(const AudioThread& thread,
                                                           int priority) {
  sched_param param{};
  param.sched_priority = priority;
  // Reset on fork: nothing the thread starts inherits the priority.
  if (sched_setscheduler(static_cast<pid_t>(thread.tid), SCHED_FIFO | SCHED_RESET_ON_FORK,
                         &param) != 0) {
    return Error{os_error_text(errno)};
  }
  return std::monostate{};
}

} // namespace trevalo

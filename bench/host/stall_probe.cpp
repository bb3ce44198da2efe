// How long this machine keeps its most urgent thread from running: one thread per core, pinned to
// it at a real-time priority above the app's audio threads, wakes every millisecond and notes each
// wake-up later than a threshold, with the core's steal time (CPU time the hypervisor took) read
// after it. Whatever delays this thread (the hypervisor, kernel work that cannot be preempted,
// interrupts) delays any audio thread on the machine as much, whatever its priority.
//
// With thread ids after the options, one more thread at the same priority reads their run delay
// (time runnable but without a core, /proc/<tid>/schedstat) every millisecond, and notes each
// stretch in which a thread kept waiting.
//
// Run: stall_probe SECONDS [PRIORITY] [THRESHOLD_MS] [TID ...]   (defaults: 50, 3)
// Prints one line per late wake-up, "late <cpu> <monotonic ms> <late ms> <steal ms>", where steal
// is what the core's steal counter gained since the last line or check of that core (checked every
// 100 ms), then one line per core, "core <cpu> wakeups <n> late <n> longest <ms>". For each thread
// id: "wait <tid> <monotonic ms> <ms>" per stretch of THRESHOLD_MS or more, then "thread <tid>
// longest <ms> total <ms>". Runs at normal priority, and says so on the standard error stream,
// where real-time priority is refused. SIGTERM or SIGINT ends it early, with the same summary.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t kPeriodNs = 1'000'000;
constexpr std::int64_t kStealCheckNs = 100'000'000;

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The steal time of `cpu` so far, in ms (the kernel counts it in clock ticks).
double steal_ms(int cpu) {
  std::ifstream stat("/proc/stat");
  const std::string wanted = "cpu" + std::to_string(cpu) + " ";
  std::string line;
  while (std::getline(stat, line)) {
    if (line.rfind(wanted, 0) != 0)
      continue;
    std::istringstream fields(line.substr(wanted.size()));
    std::uint64_t value = 0;
    for (int field = 0; field < 8 && fields >> value; ++field) {
    }
    return 1000.0 * static_cast<double>(value) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return 0;
}

struct CoreResult {
  int cpu = 0;
  long wakeups = 0;
  long late = 0;
  double longest_ms = 0;
};

std::mutex output;
std::atomic<bool> stopping{false};

extern "C" void stop_on_signal(int /*signal*/) {
  stopping = true;
}

bool make_realtime(int priority, const char* what) {
  const sched_param param{.sched_priority = priority};
  if (const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); error != 0) {
    const std::lock_guard lock(output);
    std::fprintf(stderr, "stall_probe: %s at normal priority: %s\n", what, std::strerror(error));
    return false;
  }
  return true;
}

// The run delay of thread `tid` so far, in ns, or -1 once it is gone.
std::int64_t run_delay_ns(long tid) {
  std::ifstream schedstat("/proc/" + std::to_string(tid) + "/schedstat");
  std::int64_t on_cpu = 0;
  std::int64_t waiting = -1;
  schedstat >> on_cpu >> waiting;
  return schedstat ? waiting : -1;
}

struct ThreadResult {
  long tid = 0;
  std::int64_t last_ns = -1;
  std::int64_t stretch_start = 0;
  double stretch_ms = 0;
  double longest_ms = 0;
  double total_ms = 0;
};

// A stretch of waiting: samples a millisecond apart in each of which the thread waited for most of
// the time.
void watch_threads(int priority, double threshold_ms, std::int64_t end_ns,
                   std::vector<ThreadResult>& threads) {
  make_realtime(priority, "thread watch");
  for (auto& thread : threads)
    thread.last_ns = run_delay_ns(thread.tid);
  std::int64_t due = now_ns() + kPeriodNs;
  while (due < end_ns && !stopping) {
    const timespec at{.tv_sec = due / 1'000'000'000, .tv_nsec = due % 1'000'000'000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    const std::int64_t sampled = now_ns();
    for (auto& thread : threads) {
      const std::int64_t delay = run_delay_ns(thread.tid);
      if (delay < 0 || thread.last_ns < 0)
        continue;
      const double waited_ms = static_cast<double>(delay - thread.last_ns) / 1e6;
      thread.last_ns = delay;
      thread.total_ms += waited_ms;
      if (waited_ms >= 0.5) {
        if (thread.stretch_ms == 0)
          thread.stretch_start = sampled;
        thread.stretch_ms += waited_ms;
        continue;
      }
      if (thread.stretch_ms >= threshold_ms) {
        const std::lock_guard lock(output);
        std::printf("wait %ld %.3f %.3f\n", thread.tid,
                    static_cast<double>(thread.stretch_start) / 1e6, thread.stretch_ms);
      }
      thread.longest_ms = std::max(thread.longest_ms, thread.stretch_ms);
      thread.stretch_ms = 0;
    }
    due = std::max(due + kPeriodNs, now_ns() + kPeriodNs / 2);
  }
}

void watch(int cpu, int priority, double threshold_ms, std::int64_t end_ns, CoreResult& result) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  make_realtime(priority, ("core " + std::to_string(cpu)).c_str());
  result.cpu = cpu;
  double steal = steal_ms(cpu);
  std::int64_t next_steal_check = now_ns() + kStealCheckNs;
  std::int64_t due = now_ns() + kPeriodNs;
  while (due < end_ns && !stopping) {
    const timespec at{.tv_sec = due / 1'000'000'000, .tv_nsec = due % 1'000'000'000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    const std::int64_t woke = now_ns();
    ++result.wakeups;
    const double late_ms = static_cast<double>(woke - due) / 1e6;
    result.longest_ms = std::max(result.longest_ms, late_ms);
    if (late_ms >= threshold_ms || woke >= next_steal_check) {
      const double stolen = steal_ms(cpu);
      if (late_ms >= threshold_ms) {
        ++result.late;
        const std::lock_guard lock(output);
        std::printf("late %d %.3f %.3f %.0f\n", cpu, static_cast<double>(due) / 1e6, late_ms,
                    stolen - steal);
      }
      steal = stolen;
      next_steal_check = now_ns() + kStealCheckNs;
    }
    due = std::max(due + kPeriodNs, now_ns() + kPeriodNs / 2);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stall_probe SECONDS [PRIORITY] [THRESHOLD_MS] [TID ...]\n");
    return 2;
  }
  const double seconds = std::strtod(argv[1], nullptr);
  const int priority = argc > 2 ? std::atoi(argv[2]) : 50;
  const double threshold_ms = argc > 3 ? std::strtod(argv[3], nullptr) : 3;
  const std::int64_t end_ns = now_ns() + static_cast<std::int64_t>(seconds * 1e9);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  struct sigaction on_stop {};
  on_stop.sa_handler = stop_on_signal;
  sigaction(SIGTERM, &on_stop, nullptr);
  sigaction(SIGINT, &on_stop, nullptr);
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  std::vector<CoreResult> results(static_cast<std::size_t>(cores));
  std::vector<std::thread> threads;
  for (int cpu = 0; cpu < cores; ++cpu) {
    threads.emplace_back(watch, cpu, priority, threshold_ms, end_ns,
                         std::ref(results[static_cast<std::size_t>(cpu)]));
  }
  std::vector<ThreadResult> watched;
  for (int arg = 4; arg < argc; ++arg)
    watched.push_back({.tid = std::atol(argv[arg])});
  if (!watched.empty())
    threads.emplace_back(watch_threads, priority, threshold_ms, end_ns, std::ref(watched));
  for (auto& thread : threads)
    thread.join();
  for (const auto& core : results) {
    std::printf("core %d wakeups %ld late %ld longest %.3f\n", core.cpu, core.wakeups, core.late,
                core.longest_ms);
  }
  for (const auto& thread : watched) {
    std::printf("thread %ld longest %.3f total %.3f\n", thread.tid,
                std::max(thread.longest_ms, thread.stretch_ms), thread.total_ms);
  }
  return 0;
}

#include "audio_priority_watch.hpp"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace trevalo::gtk {
namespace {

// Often while the page starts its audio, then seldom: a scan reads a few dozen small /proc files.
constexpr auto first_interval = std::chrono::milliseconds(250);
constexpr auto steady_interval = std::chrono::seconds(2);

} // namespace

AudioPriorityWatch::AudioPriorityWatch() : thread_([this] { run(); }) {}

AudioPriorityWatch::~AudioPriorityWatch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AudioPriorityWatch::run() {
  const long self = static_cast<long>(getpid());
  bool found = false;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const auto threads = find_audio_threads("/proc", self);
    found = found || !threads.empty();
    if (const auto outcome = priority_.raise(threads)) {
      std::fprintf(stderr, "trevalo: %s\n", outcome->line.c_str());
    }
    lock.lock();
    wake_.wait_for(lock, found ? steady_interval : first_interval, [this] { return stopping_; });
  }
}

} // namespace trevalo::gtk

#include "audio_priority_watch.hpp"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace trevalo::gtk {
namespace {

// Often while the threads come (the engine starts them one after another with the page's audio),
// then seldom: a scan reads a few dozen small /proc files.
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
  std::size_t last_count = 0;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const auto threads = find_audio_threads("/proc", self);
    const bool settled = !threads.empty() && threads.size() == last_count;
    last_count = threads.size();
    if (const auto outcome = priority_.raise(threads)) {
      std::fprintf(stderr, "trevalo: %s\n", outcome->line.c_str());
    }
    lock.lock();
    wake_.wait_for(lock, settled ? steady_interval : first_interval, [this] { return stopping_; });
  }
}

} // namespace trevalo::gtk

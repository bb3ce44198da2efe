#pragma once

#include "core/platform.hpp"

#include <functional>
#include <glib.h>

namespace trevalo::gtk {

// Runs `work` on the main loop (the default main context), from any thread.
void post_to_main_loop(std::function<void()> work);

// Command work on a bounded pool of worker threads: a burst of calls queues instead of starting a
// thread each. Results come back through the default main context, in the order they finish.
class ThreadTaskRunner final : public TaskRunner {
public:
  ThreadTaskRunner();
  ThreadTaskRunner(const ThreadTaskRunner&) = delete;
  ThreadTaskRunner& operator=(const ThreadTaskRunner&) = delete;
  ThreadTaskRunner(ThreadTaskRunner&&) = delete;
  ThreadTaskRunner& operator=(ThreadTaskRunner&&) = delete;
  // Work under way finishes on its own; what is still queued is dropped unanswered.
  ~ThreadTaskRunner() override;

  void run(std::function<Reply()> work, Responder done) override;

private:
  GThreadPool* pool_ = nullptr;
};

} // namespace trevalo::gtk

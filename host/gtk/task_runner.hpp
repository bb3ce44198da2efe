#pragma once

#include "core/platform.hpp"

#include <glib.h>

namespace trevalo::gtk {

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

#include "task_runner.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace trevalo::gtk {
namespace {

// Enough for a folder search, a save and a few reads at once; the rest wait their turn.
constexpr gint max_workers = 4;

struct Task {
  std::function<Reply()> work;
  Responder done;
  Reply reply = Reply::json(nullptr);
};

gboolean deliver(gpointer data) {
  auto* task = static_cast<Task*>(data);
  task->done(std::move(task->reply));
  return G_SOURCE_REMOVE;
}

void work_on(gpointer data, gpointer /*pool_data*/) {
  auto* task = static_cast<Task*>(data);
  task->reply = task->work();
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver, task,
                             [](gpointer done) { delete static_cast<Task*>(done); });
}

} // namespace

void post_to_main_loop(std::function<void()> work) {
  using Work = std::function<void()>;
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

ThreadTaskRunner::ThreadTaskRunner() {
  GError* error = nullptr;
  pool_ = g_thread_pool_new(work_on, nullptr, max_workers, FALSE, &error);
  if (error != nullptr) {
    std::fprintf(stderr, "trevalo: the command workers could not start: %s\n", error->message);
    g_error_free(error);
  }
}

ThreadTaskRunner::~ThreadTaskRunner() {
  if (pool_ != nullptr) {
    g_thread_pool_free(pool_, TRUE, FALSE);
  }
}

void ThreadTaskRunner::run(std::function<Reply()> work, Responder done) {
  auto task = std::make_unique<Task>(Task{std::move(work), std::move(done)});
  if (pool_ == nullptr) {
    // Callers are often GTK signal handlers, through which no exception may pass.
    task->done(Reply::error("could not start the task: no worker threads"));
    return;
  }
  GError* error = nullptr;
  // A task the pool takes is queued even when it could not add a thread for it: a worker that
  // is already running picks it up.
  g_thread_pool_push(pool_, task.release(), &error);
  if (error != nullptr) {
    std::fprintf(stderr, "trevalo: a command waits for a worker: %s\n", error->message);
    g_error_free(error);
  }
}

} // namespace trevalo::gtk

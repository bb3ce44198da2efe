#include "task_runner.hpp"

#include <exception>
#include <glib.h>
#include <memory>
#include <string>
#include <thread>

namespace trevalo::gtk {
namespace {

struct Completion {
  Reply reply;
  Responder done;
};

gboolean deliver(gpointer data) {
  auto* completion = static_cast<Completion*>(data);
  completion->done(std::move(completion->reply));
  return G_SOURCE_REMOVE;
}

} // namespace

void ThreadTaskRunner::run(std::function<Reply()> work, Responder done) {
  // Shared with the thread, so that the answer is still at hand when the thread cannot start.
  auto pending = std::make_shared<Responder>(std::move(done));
  try {
    std::thread([work = std::move(work), pending]() {
      auto* completion = new Completion{work(), std::move(*pending)};
      g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver, completion,
                                 [](gpointer data) { delete static_cast<Completion*>(data); });
    }).detach();
  } catch (const std::exception& e) {
    // Callers are often GTK signal handlers, through which no exception may pass.
    if (*pending) {
      (*pending)(Reply::error(std::string("could not start the task: ") + e.what()));
    }
  }
}

} // namespace trevalo::gtk

#include "task_runner.hpp"

#include <glib.h>
#include <memory>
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
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    auto* completion = new Completion{work(), std::move(done)};
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver, completion,
                               [](gpointer data) { delete static_cast<Completion*>(data); });
  }).detach();
}

} // namespace trevalo::gtk

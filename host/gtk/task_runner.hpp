#pragma once

#include "core/platform.hpp"

namespace trevalo::gtk {

// One worker thread per task; results come back through the default main context.
class ThreadTaskRunner final : public TaskRunner {
public:
  void run(std::function<Reply()> work, Responder done) override;
};

} // namespace trevalo::gtk

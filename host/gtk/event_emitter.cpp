#include "event_emitter.hpp"

#include "bridge.hpp"
#include "fatal.hpp"

#include <exception>
#include <string>

namespace trevalo::gtk {

void EventEmitter::emit(contract::Event event, const nlohmann::json& payload) const {
  const auto name = event.name;
  std::string script;
  try {
    script = std::string(bridge_dispatch_function) + "(" + nlohmann::json(name).dump() + "," +
             payload.dump() + ");";
  } catch (const std::exception& e) {
    fatal("failed to emit event " + std::string(name) + ": " + e.what());
  }
  // Scripts run in the order they are sent. No result is asked for: reading one would create a
  // JavaScript context in this process, and a page that is just reloading simply misses the event.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace trevalo::gtk

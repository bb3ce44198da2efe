#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// Sends named events with a JSON payload to the page's listeners, in emission order.
class EventEmitter {
public:
  explicit EventEmitter(WebKitWebView* view) : view_(view) {}
  // A failure to emit ends the process (fatal report, status 101).
  void emit(std::string_view name, const nlohmann::json& payload) const;

private:
  WebKitWebView* view_;
};

} // namespace trevalo::gtk

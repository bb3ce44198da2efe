#pragma once

#include "bridge_contract.hpp"

#include <nlohmann/json.hpp>
#include <string_view>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// Sends named events with a JSON payload to the page's listeners, in emission order.
class EventEmitter {
public:
  explicit EventEmitter(WebKitWebView* view) : view_(view) {}
  // Only the contract's events go out (contract/bridge.js). A failure to emit ends the process
  // (fatal report, status 101).
  void emit(contract::Event event, const nlohmann::json& payload) const;

private:
  WebKitWebView* view_;
};

} // namespace trevalo::gtk

#pragma once

#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// The function, defined by the bridge script, through which host events reach the page.
inline constexpr const char* bridge_dispatch_function = "window.__trevaloDispatch";

// Adds the bridge object `window.trevalo` to every page load,
// before any page script runs.
void install_bridge_script(WebKitUserContentManager* content_manager);

} // namespace trevalo::gtk

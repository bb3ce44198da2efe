#pragma once

#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// The name a WebDriver session must ask for as its browserName.
inline constexpr const char* automation_browser_name = "trevalo";

// Lets WebKitWebDriver drive the existing main view.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

} // namespace trevalo::gtk

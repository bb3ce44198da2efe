#pragma once

#include "core/commands.hpp"

#include <string>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {

struct SchemeRoutes {
  CommandHandler* commands = nullptr;
  // The only view whose pages may call the host.
  WebKitWebView* trusted_view = nullptr;
};

// Serves the embedded page files on the app scheme and takes the page's bridge calls.
void register_app_scheme(WebKitWebContext* context, SchemeRoutes* routes);

// The embedded bytes of one page file, or null when the path is outside the asset table.
GBytes* lookup_page_file(const char* request_path);

} // namespace trevalo::gtk

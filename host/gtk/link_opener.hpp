#pragma once

#include <string>

namespace trevalo::gtk {

// Opens an http, https, mailto or tel URL with the desktop's default handler (never a shell).
// Other URLs are refused. Failures are reported on the standard error stream.
void open_external_link(const std::string& url);

} // namespace trevalo::gtk

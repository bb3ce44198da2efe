/*
 * Hands a link to the desktop's default handler if is_external_link accepts its URL. A refusal or
 * a failed launch is only printed; the caller gets no result.
 */
#include "link_opener.hpp"

#include "core/origin.hpp"
#include "glib_holders.hpp"

#include <cstdio>
#include <gio/gio.h>

namespace trevalo::gtk {

void open_external_link(const std::string& url) {
  if (!is_external_link(url)) {
    std::fprintf(stderr, "trevalo: refused to open %s\n", url.c_str());
    return;
  }
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error) == FALSE) {
    GErrorPtr error(raw_error);
    std::fprintf(stderr, "trevalo: could not open %s: %s\n", url.c_str(),
                 error_text(raw_error).c_str());
  }
}

} // namespace trevalo::gtk

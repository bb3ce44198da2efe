/*
 * Prints each distinct text once and hands it to the page's callback, or keeps it until
 * page_loaded brings one.
 */
#include "page_notices.hpp"

#include <cstdio>
#include <utility>

namespace trevalo {

void PageNotices::say(const std::string& text) {
  if (!said_.insert(text).second) {
    return;
  }
  std::fprintf(stderr, "trevalo: %s\n", text.c_str());
  if (tell_) {
    tell_(text);
  } else {
    waiting_.push_back(text);
  }
}

void PageNotices::page_loaded(Tell tell) {
  tell_ = std::move(tell);
  // Emptied here, so a later page does not hear them again.
  for (const auto& text : std::exchange(waiting_, {})) {
    tell_(text);
  }
}

} // namespace trevalo

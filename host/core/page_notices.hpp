#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace trevalo {

// What the host must tell the operator (a preferences file that could not be read or written)
// reaches the page's notice area once: at once when a page listens, else when the next one loads.
// Each text is also a line on the standard error stream.
class PageNotices {
public:
  using Tell = std::function<void(const std::string& text)>;

  // Says `text`, unless the same text was said before.
  void say(const std::string& text);
  // A page has loaded: it hears what was said before it, and from now on, through `tell`.
  void page_loaded(Tell tell);

private:
  std::set<std::string> said_;
  std::vector<std::string> waiting_;
  Tell tell_;
};

} // namespace trevalo

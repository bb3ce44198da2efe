/*
 * Injects the page's bridge script with the route of bridge calls filled in. The compile-time
 * checks on the script and the route are what let the run-time substitution go without any error
 * handling.
 */
#include "bridge.hpp"

#include "bridge_script.hpp"
#include "core/origin.hpp"

#include <string>
#include <string_view>

namespace trevalo::gtk {
namespace {

// The name in the bridge script that stands for the route of bridge calls.
constexpr std::string_view route_placeholder = "__TREVALO_INVOKE_PATH__";

// The second search starts one character after the first match, so a repeated name is found and
// refused; replacing only the first would leave the other in the script.
constexpr bool has_one_route_placeholder(std::string_view script) {
  const auto first = script.find(route_placeholder);
  return first != std::string_view::npos &&
         script.find(route_placeholder, first + 1) == std::string_view::npos;
}
static_assert(has_one_route_placeholder(bridge_script_source),
              "the bridge script names its route through the placeholder, once");
// The route lands inside a JavaScript string literal.
static_assert(invoke_path.find_first_of("\"\\\n") == std::string_view::npos);

std::string bridge_script() {
  std::string script(bridge_script_source);
  // Needs the name to be present, as replace() throws on npos; the assertion above guarantees it.
  script.replace(script.find(route_placeholder), route_placeholder.size(), invoke_path);
  return script;
}

} // namespace

void install_bridge_script(WebKitUserContentManager* content_manager) {
  const std::string source = bridge_script();
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  // The content manager holds its own reference, so this drops only the local one.
  webkit_user_script_unref(script);
}

} // namespace trevalo::gtk

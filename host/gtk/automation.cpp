/*
 * Lets a WebDriver session drive the view that is already open. Allowing automation on the context
 * leads to a start signal for each session, which is then given its name and version and a handler
 * that supplies the view.
 */
#include "automation.hpp"

namespace trevalo::gtk {
namespace {

// Hands back the existing view instead of opening a new one.
WebKitWebView* on_create_web_view(WebKitAutomationSession* /*session*/, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, automation_browser_name);
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  // The session keeps its own reference.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

} // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

} // namespace trevalo::gtk

#pragma once

// libpulse objects in RAII holders, as glib_holders.hpp does for GLib's.
#include <memory>
#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

namespace trevalo::gtk {

struct PaGlibMainloopFree {
  void operator()(pa_glib_mainloop* loop) const { pa_glib_mainloop_free(loop); }
};
using PaGlibMainloopPtr = std::unique_ptr<pa_glib_mainloop, PaGlibMainloopFree>;

// A context is disconnected before its last reference goes, and its callbacks are cleared
// first, so that neither the disconnection nor a late event reaches an owner that is going.
struct PaContextRelease {
  void operator()(pa_context* context) const {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
using PaContextPtr = std::unique_ptr<pa_context, PaContextRelease>;

struct PaProplistFree {
  void operator()(pa_proplist* list) const { pa_proplist_free(list); }
};
using PaProplistPtr = std::unique_ptr<pa_proplist, PaProplistFree>;

// An operation runs on without its caller's reference; the holder only gives that up.
struct PaOperationUnref {
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using PaOperationPtr = std::unique_ptr<pa_operation, PaOperationUnref>;

} // namespace trevalo::gtk

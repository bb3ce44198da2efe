#include "tooltips.hpp"

#include <cmath>

namespace trevalo::gtk {
namespace {

// How far the pointer moves from a press before tooltips show again: a hand on a mouse jitters
// by a pixel or two without meaning to point elsewhere.
constexpr double release_distance_px = 8;

struct TooltipHold {
  bool held = false;
  double x = 0;
  double y = 0;
};

gboolean on_press(GtkWidget* /*view*/, GdkEventButton* event, gpointer data) {
  auto& hold = *static_cast<TooltipHold*>(data);
  hold = {true, event->x, event->y};
  return FALSE;
}

gboolean on_motion(GtkWidget* /*view*/, GdkEventMotion* event, gpointer data) {
  auto& hold = *static_cast<TooltipHold*>(data);
  if (hold.held && std::hypot(event->x - hold.x, event->y - hold.y) > release_distance_px) {
    hold.held = false;
  }
  return FALSE;
}

gboolean on_leave(GtkWidget* /*view*/, GdkEventCrossing* /*event*/, gpointer data) {
  static_cast<TooltipHold*>(data)->held = false;
  return FALSE;
}

// Runs before the view's own handler, which would show the engine's tooltip text.
gboolean on_query_tooltip(GtkWidget* view, gint /*x*/, gint /*y*/, gboolean /*keyboard*/,
                          GtkTooltip* /*tooltip*/, gpointer data) {
  if (static_cast<TooltipHold*>(data)->held) {
    g_signal_stop_emission_by_name(view, "query-tooltip");
  }
  return FALSE;
}

} // namespace

void hold_tooltips_after_clicks(GtkWidget* view) {
  auto* hold = new TooltipHold;
  g_object_set_data_full(G_OBJECT(view), "trevalo-tooltip-hold", hold,
                         [](gpointer p) { delete static_cast<TooltipHold*>(p); });
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), hold);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), hold);
  g_signal_connect(view, "leave-notify-event", G_CALLBACK(on_leave), hold);
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query_tooltip), hold);
}

} // namespace trevalo::gtk

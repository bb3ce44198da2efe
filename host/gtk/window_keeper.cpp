#include "window_keeper.hpp"

#include <algorithm>
#include <optional>

namespace trevalo::gtk {
namespace {

// Long enough that a drag or a resize writes once, at its end.
constexpr guint save_delay_ms = 1000;

GdkMonitor* monitor_at(GdkDisplay* display, std::optional<Point> point) {
  if (!point) {
    // A new window goes where the user is: the window manager puts it on the pointer's monitor.
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer != nullptr) {
      Point at;
      gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
      point = at;
    }
  }
  if (point) {
    // The nearest monitor where no monitor holds the point.
    return gdk_display_get_monitor_at_point(display, point->x, point->y);
  }
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return primary != nullptr ? primary : gdk_display_get_monitor(display, 0);
}

Rect workarea_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  if (monitor != nullptr) {
    gdk_monitor_get_workarea(monitor, &area);
  }
  return {area.x, area.y, area.width, area.height};
}

} // namespace

WindowKeeper::WindowKeeper(GtkWindow* window, Preferences& preferences, PageNotices& notices)
    : window_(window), preferences_(preferences), notices_(notices) {
  if (auto remembered = window_place_from(preferences_.get(window_preference))) {
    written_ = *remembered;
  }
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

WindowKeeper::~WindowKeeper() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
  }
  if (save_timer_ != 0) {
    g_source_remove(save_timer_);
  }
}

void WindowKeeper::place(GtkWidget* view, Size page) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  const auto remembered = window_place_from(preferences_.get(window_preference));
  if (remembered) {
    std::optional<Point> centre;
    if (remembered->position) {
      centre = Point{remembered->position->x + remembered->size.width / 2,
                     remembered->position->y + remembered->size.height / 2};
    }
    const auto kept = place_within(*remembered, workarea_of(monitor_at(display, centre)));
    gtk_window_set_default_size(window_, kept.size.width, kept.size.height);
    if (kept.position) {
      gtk_window_move(window_, kept.position->x, kept.position->y);
    }
    if (kept.maximized) {
      gtk_window_maximize(window_);
    }
    // Kept within a smaller screen, it is remembered as it opened.
    place_ = kept;
    placed_ = true;
    changed();
    return;
  }
  // The window's own parts (the menu bar) come with it once it is realized; whatever they take
  // beside the view is measured then, and the view gets the rest. A hidden view would measure as
  // nothing.
  gtk_widget_set_size_request(view, page.width, page.height);
  gtk_widget_show(view);
  gtk_widget_realize(GTK_WIDGET(window_));
  GtkRequisition whole{};
  gtk_widget_get_preferred_size(GTK_WIDGET(window_), nullptr, &whole);
  const Size around{std::max(whole.width - page.width, 0), std::max(whole.height - page.height, 0)};
  const auto fitted = first_window_size({page.width + around.width, page.height + around.height},
                                        workarea_of(monitor_at(display, std::nullopt)));
  gtk_widget_set_size_request(view, std::max(fitted.width - around.width, 1),
                              std::max(fitted.height - around.height, 1));
  // Realized, the window took the size it had then; it opens at the fitted one.
  gtk_window_resize(window_, fitted.width, fitted.height);
}

gboolean WindowKeeper::on_configure(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  auto& keeper = *static_cast<WindowKeeper*>(self);
  // A maximised window keeps the place it returns to; the one it has now is the screen's.
  if (!keeper.place_.maximized) {
    gtk_window_get_size(keeper.window_, &keeper.place_.size.width, &keeper.place_.size.height);
    Point position;
    gtk_window_get_position(keeper.window_, &position.x, &position.y);
    keeper.place_.position = position;
    keeper.placed_ = true;
    keeper.changed();
  }
  return FALSE;
}

gboolean WindowKeeper::on_window_state(GtkWidget* /*widget*/, GdkEventWindowState* event,
                                       gpointer self) {
  auto& keeper = *static_cast<WindowKeeper*>(self);
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
    keeper.place_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    keeper.changed();
  }
  return FALSE;
}

void WindowKeeper::on_destroy(GtkWidget* /*widget*/, gpointer self) {
  auto& keeper = *static_cast<WindowKeeper*>(self);
  keeper.save();
  keeper.window_ = nullptr;
}

gboolean WindowKeeper::on_save_due(gpointer self) {
  auto& keeper = *static_cast<WindowKeeper*>(self);
  keeper.save_timer_ = 0;
  keeper.save();
  return G_SOURCE_REMOVE;
}

void WindowKeeper::changed() {
  if (save_timer_ != 0) {
    g_source_remove(save_timer_);
  }
  save_timer_ = g_timeout_add(save_delay_ms, on_save_due, this);
}

void WindowKeeper::save() {
  if (save_timer_ != 0) {
    g_source_remove(save_timer_);
    save_timer_ = 0;
  }
  if (!placed_ || place_ == written_) {
    return;
  }
  preferences_.set(window_preference, window_place_json(place_));
  written_ = place_;
  preferences_.save_soon([this](const Result<std::monostate>& saved) {
    const auto* error = failure_of(saved);
    if (error == nullptr) {
      return;
    }
    // Written again at the next save. A window moved about would say the same at every save;
    // the notices say it once.
    written_ = WindowPlace{};
    notices_.say("the window's place is not remembered: " + error->text);
  });
}

} // namespace trevalo::gtk

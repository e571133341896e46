// Where a window is and how large: the size and place it reports, remembers and is given back.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "windows/view_window.hpp"
#include "windows/window_frame.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace lurdek::shell::gtk {

// A non-positive reading is taken as 1, so the multiplications and divisions by the scale below
// never zero out a value or divide by zero.
int ViewWindow::scale_of(GtkWidget* widget) {
  const int scale = gtk_widget_get_scale_factor(widget);
  return scale > 0 ? scale : 1;
}

// Once handle_destroy has cleared window_ the scale reads as 1.
int ViewWindow::scale() const { return window_ ? scale_of(GTK_WIDGET(window_)) : 1; }

// On a Wayland display a client can neither learn nor set its global position, so every position
// query and move here is refused or skipped when this is true. Built without Wayland support it is
// always false.
bool ViewWindow::compositor_places(GtkWidget* widget) {
#ifdef GDK_WINDOWING_WAYLAND
  return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget));
#else
  (void)widget;
  return false;
#endif
}

namespace {
constexpr const char* kPlacedByCompositor = "the compositor places this window; its position is not known";
}

Expected<double> ViewWindow::scale_factor() {
  return ask<double>([](ViewWindow& w) -> Expected<double> { return double(w.scale()); });
}

Expected<PhysicalPosition> ViewWindow::outer_position() {
  return ask<PhysicalPosition>([](ViewWindow& w) -> Expected<PhysicalPosition> {
    if (compositor_places(GTK_WIDGET(w.window_))) return unexpected(std::string(kPlacedByCompositor));
    return w.current_position();
  });
}

// The outer position plus the view's allocation offset inside the window, scaled to physical
// pixels. Example: scale 2 with the window at logical (100, 50) gives outer (200, 100); a view
// allocated at (0, 30) below a menu bar gives (200, 160).
Expected<PhysicalPosition> ViewWindow::inner_position() {
  return ask<PhysicalPosition>([](ViewWindow& w) -> Expected<PhysicalPosition> {
    if (compositor_places(GTK_WIDGET(w.window_))) return unexpected(std::string(kPlacedByCompositor));
    PhysicalPosition outer = w.current_position();
    GtkAllocation view{};
    gtk_widget_get_allocation(GTK_WIDGET(w.view_.get()), &view);
    return PhysicalPosition{outer.x + view.x * w.scale(), outer.y + view.y * w.scale()};
  });
}

Expected<PhysicalSize> ViewWindow::inner_size() {
  return ask<PhysicalSize>([](ViewWindow& w) -> Expected<PhysicalSize> { return w.current_inner_size(); });
}

Expected<PhysicalSize> ViewWindow::outer_size() {
  return ask<PhysicalSize>([](ViewWindow& w) -> Expected<PhysicalSize> {
    int width = 0, height = 0;
    gtk_window_get_size(w.window_, &width, &height);
    // gtk_window_get_size reports logical pixels; multiplying by the scale turns them into
    // physical ones.
    return PhysicalSize{std::uint32_t(width * w.scale()), std::uint32_t(height * w.scale())};
  });
}

// Before the first map GTK has no real position, so the intended position is used if one was set,
// else the place GTK would centre the window. Either way the logical result is scaled to physical
// pixels.
PhysicalPosition ViewWindow::current_position() const {
  int x = 0, y = 0;
  if (mapped_once_) {
    gtk_window_get_position(window_, &x, &y);
  } else {
    std::tie(x, y) = intended_position_.value_or(centred_position());
  }
  return {x * scale(), y * scale()};
}

// The place GTK gives a centred window: the middle of the primary monitor's work area.
std::pair<int, int> ViewWindow::centred_position() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Falls back to the first monitor, then to the origin when the display reports no monitor at
  // all.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {0, 0};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  // Example: a work area at x 0 and 1920 wide with an 800-wide window gives x = 0 + (1920 - 800) /
  // 2 = 560.
  return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
}

// Before the window was ever on screen its view has no allocation yet: the size it will get.
PhysicalSize ViewWindow::current_inner_size() const {
  // default_inner_ may be fractional, so it is rounded after scaling: a width of 800.5 at scale 2
  // gives 1601.
  if (!mapped_once_) {
    return {std::uint32_t(std::lround(default_inner_.width * scale())),
            std::uint32_t(std::lround(default_inner_.height * scale()))};
  }
  GtkAllocation view{};
  gtk_widget_get_allocation(GTK_WIDGET(view_.get()), &view);
  return {std::uint32_t(view.width * scale()), std::uint32_t(view.height * scale())};
}

// Until the window has been mapped, the stored normal_ record is returned as it stands. While
// maximized, fullscreen or minimized, the stored size and position are kept and only the flags
// change, so a restore comes back to the normal geometry. Under a compositor that places windows,
// x and y keep their recorded values.
std::optional<common::WindowGeometry> ViewWindow::geometry_to_save() const {
  if (!window_ || !mapped_once_) return normal_;
  common::WindowGeometry record = normal_.value_or(common::WindowGeometry{});
  if (!maximized_ && !fullscreen_ && !minimized_) {
    const auto size = current_inner_size();
    const auto position = current_position();
    record.width = size.width;
    record.height = size.height;
    if (!compositor_places(GTK_WIDGET(window_))) {
      record.x = position.x;
      record.y = position.y;
    }
  }
  record.maximized = maximized_;
  record.fullscreen = fullscreen_;
  // Decoration is read live from GTK rather than from the record.
  record.decorated = gtk_window_get_decorated(window_);
  return record;
}

// This only sends the request; fullscreen_ changes later, when GTK reports the new state through
// window-state-event.
void ViewWindow::toggle_fullscreen() {
  if (fullscreen_) {
    gtk_window_unfullscreen(window_);
  } else {
    gtk_window_fullscreen(window_);
  }
}

void ViewWindow::toggle_maximized() {
  if (maximized_) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void ViewWindow::iconify() { gtk_window_iconify(window_); }

// The extra physical size that decorations add around the inner size: the frame's sides
// horizontally, and its top and bottom plus the menu bar vertically. An undecorated window counts
// only the menu bar. Sums that come out negative are clamped to 0.
common::Decorations ViewWindow::decorations(bool decorated) const {
  if (!window_) return {};
  const FrameSides frame = decorated ? window_frame(window_) : FrameSides{};
  const int s = scale();
  return {std::uint32_t(std::max(0, frame.left + frame.right) * s),
          std::uint32_t(std::max(0, frame.top + frame.bottom + menu_bar_height()) * s)};
}

void ViewWindow::apply_geometry(const common::WindowGeometry& record) {
  const int s = scale();
  // The record holds the view's size in physical pixels. It is divided by the scale, and the menu
  // bar, which shares the window with the view, is added. Example: 1600×1200 at scale 2 with a
  // 24-pixel bar gives a resize to 800×624.
  gtk_window_resize(window_, int(record.width) / s, int(record.height) / s + menu_bar_height());
  if (!compositor_places(GTK_WIDGET(window_))) gtk_window_move(window_, record.x / s, record.y / s);
  gtk_window_set_decorated(window_, record.decorated);
  // Maximize and fullscreen are applied after the resize and move, so the sizes just set remain
  // the ones the window restores to.
  if (record.maximized) {
    gtk_window_maximize(window_);
  } else {
    gtk_window_unmaximize(window_);
  }
  if (record.fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
}
}  // namespace lurdek::shell::gtk

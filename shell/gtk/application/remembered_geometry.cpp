// The window geometry the facility remembers: clamped to the screen on the way in, written at Exit.
#include <algorithm>
#include <cstdio>

#include "application/gtk_app.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

// The work area, in physical pixels, of the monitor at (or nearest to) a physical point.
std::optional<common::WorkArea> work_area_near(std::int32_t x, std::int32_t y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* probe = gdk_display_get_primary_monitor(display);
  if (!probe) probe = gdk_display_get_monitor(display, 0);
  const int probe_scale = probe ? std::max(1, gdk_monitor_get_scale_factor(probe)) : 1;
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x / probe_scale, y / probe_scale);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return common::WorkArea{area.x * scale, area.y * scale, std::uint32_t(area.width) * scale,
                          std::uint32_t(area.height) * scale};
}

}  // namespace

std::optional<common::WindowGeometry> GtkApp::remembered_geometry(const std::string& label,
                                                                  const DecorationsOf& decorations) const {
  if (!geometry_) return std::nullopt;
  auto it = geometry_records_.find(label);
  if (it == geometry_records_.end()) return std::nullopt;
  // A stored record may come from another screen, or from anyone who can write the file.
  if (auto area = work_area_near(it->second.x, it->second.y))
    return common::clamp_to_work_area(it->second, *area,
                                      decorations ? decorations(it->second) : common::Decorations{});
  return it->second;
}

void GtkApp::save_geometry() {
  remember_geometry();
  write_geometry();
}

void GtkApp::remember_geometry() {
  if (!geometry_) return;
  for (const auto& window : windows_in_order()) {
    if (auto record = window->geometry_to_save()) geometry_records_[window->label()] = *record;
  }
}

void GtkApp::write_geometry() {
  if (!geometry_) return;
  if (auto saved = geometry_->save(geometry_records_); !saved) {
    std::fprintf(stderr, "window geometry not saved: %s\n", saved.error().c_str());
  }
}

bool GtkApp::save_geometry_now() {
  if (!geometry_) return false;
  save_geometry();
  return true;
}

std::optional<std::string> GtkApp::geometry_file_name() const {
  if (!geometry_) return std::nullopt;
  return geometry_->file().filename().string();
}

}  // namespace lurdek::shell::gtk

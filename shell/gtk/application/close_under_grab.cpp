#include "application/close_under_grab.hpp"

#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

// True when the close request was for a view window whose group's grab lies elsewhere (its dialog).
bool close_under_grab(GtkApp& app, GdkWindow* surface) {
  for (const auto& window : app.windows_in_order()) {
    GtkWindow* top = window->gtk_window();
    if (!top || gtk_widget_get_window(GTK_WIDGET(top)) != surface) continue;
    GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(top));
    if (!grab || gtk_widget_get_toplevel(grab) == GTK_WIDGET(top)) return false;
    (void)window->close();  // the close button's road: the listeners decide, else it is destroyed
    return true;
  }
  return false;
}

void pass_to_gtk(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

void handle_event(GdkEvent* event, gpointer data) {
  if (event->type == GDK_DELETE && close_under_grab(*static_cast<GtkApp*>(data), event->any.window)) return;
  gtk_main_do_event(event);
}

}  // namespace

void route_closes_under_grab(GtkApp& app) { gdk_event_handler_set(handle_event, &app, nullptr); }

void stop_routing_closes() { gdk_event_handler_set(pass_to_gtk, nullptr, nullptr); }

}  // namespace lurdek::shell::gtk

#include "windows/window_frame.hpp"

#include <array>
#include <chrono>
#include <thread>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace lurdek::shell::gtk {
namespace {

// The title bar GTK adds to a client-decorated window: its internal child beside the content.
int client_side_title_height(GtkWindow* window) {
  // "solid-csd" where no compositor draws the window's shadow.
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
  if (!gtk_style_context_has_class(style, "csd") && !gtk_style_context_has_class(style, "solid-csd"))
    return 0;
  struct Search {
    GtkWidget* content;
    int height;
  } search{gtk_bin_get_child(GTK_BIN(window)), 0};
  gtk_container_forall(
      GTK_CONTAINER(window),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (child == s->content || !gtk_widget_get_visible(child) || !gtk_widget_get_child_visible(child))
          return;
        int natural = 0;
        gtk_widget_get_preferred_height(child, nullptr, &natural);
        s->height += natural;
      },
      &search);
  return search.height;
}

#ifdef GDK_WINDOWING_X11
// The window manager's _NET_FRAME_EXTENTS of the window, in device pixels; none while it set none.
bool read_frame_extents(Display* display, Window xid, Atom extents, std::array<long, 4>& sides) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left_over = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, xid, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                                        &count, &left_over, &data);
  const bool found = status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data;
  if (found) {
    const auto* values = reinterpret_cast<const long*>(data);
    for (std::size_t i = 0; i < sides.size(); ++i) sides[i] = values[i];
  }
  if (data) XFree(data);
  return found;
}

// Asks the window manager what frame it will put around the window (_NET_REQUEST_FRAME_EXTENTS),
// waiting a moment for the answer; a manager that does not answer leaves the frame unknown.
FrameSides window_manager_frame(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return {};
  GdkScreen* screen = gdk_window_get_screen(surface);
  Display* display = GDK_WINDOW_XDISPLAY(surface);
  const Window xid = GDK_WINDOW_XID(surface);
  const Atom extents =
      gdk_x11_get_xatom_by_name_for_display(gdk_screen_get_display(screen), "_NET_FRAME_EXTENTS");
  std::array<long, 4> sides{};
  bool known = read_frame_extents(display, xid, extents, sides);
  if (!known && gdk_x11_screen_supports_net_wm_hint(
                    screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xid;
    request.xclient.message_type =
        gdk_x11_get_xatom_by_name_for_display(gdk_screen_get_display(screen), "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(display, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    // Each read is a round trip that the manager's answer overtakes; at most a fifth of a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!(known = read_frame_extents(display, xid, extents, sides)) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!known) return {};
  const int scale = gdk_window_get_scale_factor(surface) > 0 ? gdk_window_get_scale_factor(surface) : 1;
  return {int(sides[0]) / scale, int(sides[1]) / scale, int(sides[2]) / scale, int(sides[3]) / scale};
}
#endif

}  // namespace

FrameSides window_frame(GtkWindow* window) {
  if (!gtk_window_get_decorated(window)) return {};
  gtk_widget_realize(GTK_WIDGET(window));
  if (const int title = client_side_title_height(window); title > 0) return {0, 0, title, 0};
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return window_manager_frame(window);
#endif
  return {};
}

}  // namespace lurdek::shell::gtk

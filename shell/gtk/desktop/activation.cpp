#include "desktop/activation.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace lurdek::shell::gtk {

void PendingActivation::keep(Activation activation) {
  pending_ = std::move(activation);
  kept_at_ = std::chrono::steady_clock::now();
}

std::optional<Activation> PendingActivation::take() {
  auto taken = std::exchange(pending_, std::nullopt);
  if (taken && std::chrono::steady_clock::now() - kept_at_ > lifetime_) return std::nullopt;
  return taken;
}

void present_window(GtkWindow* window, const std::optional<Activation>& activation) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const bool has_token = activation && !activation->token.empty();
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // GDK hands this token to xdg-activation at the window's next focus request, the present below.
    if (has_token) gdk_wayland_display_set_startup_notification_id(display, activation->token.c_str());
    gtk_window_present(window);
    return;
  }
#endif
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    if (has_token) {
      // A startup id's "_TIME<n>" is the time of the launcher's user action: GDK takes it as the
      // user's last event time, which the present below shows the window manager; the window's
      // startup id ends the launcher's startup notification.
      gdk_x11_display_set_startup_notification_id(display, activation->token.c_str());
      gtk_window_set_startup_id(window, activation->token.c_str());
    } else if (activation && activation->user_acted_now) {
      if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
        gtk_window_present_with_time(window, gdk_x11_get_server_time(surface));
        return;
      }
    }
    // GDK_CURRENT_TIME: GTK takes the time of the last user event the program saw.
    gtk_window_present(window);
    return;
  }
#endif
  (void)has_token;
  gtk_window_present(window);
}

}  // namespace lurdek::shell::gtk

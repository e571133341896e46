#pragma once
// Bringing a window to front where the desktop guards the focus: with the token that came with the
// user's action (a launcher's, a tray host's), else with what the platform allows.

#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace lurdek::shell::gtk {

// What the next present may show the desktop as its right to come to front.
struct Activation {
  // xdg-activation token or X11 startup id; empty when none came.
  std::string token;
  // The user acted just now elsewhere (a click in the tray host): on X11 the server's time stands in
  // for that click's time when no token came.
  bool user_acted_now = false;
};

// The activation that a request brought, kept on the main thread until the next present takes it. A
// token is good for one present and only for a short while, as the desktop's tokens are.
class PendingActivation {
 public:
  // wlroots lets a token live 30 s; an activation older than `lifetime` is dropped.
  explicit PendingActivation(std::chrono::milliseconds lifetime = std::chrono::seconds(30))
      : lifetime_(lifetime) {}
  void keep(Activation activation);
  std::optional<Activation> take();

 private:
  std::chrono::milliseconds lifetime_;
  std::optional<Activation> pending_;
  std::chrono::steady_clock::time_point kept_at_{};
};

// gtk_window_present with the activation: on Wayland its token goes to xdg-activation, on X11 it is
// the startup id (with its time), and without one the time of the user's last event the program saw,
// or, when the user acted just now, the X server's time.
void present_window(GtkWindow* window, const std::optional<Activation>& activation);

}  // namespace lurdek::shell::gtk

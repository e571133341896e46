#pragma once
// A window manager's close of a view window whose dialog is open. GTK drops it (under a grab only the
// grab's own window may close), so the window would stay on screen; this hands it to the window's
// close road instead, as if its close button had been pressed.

#include "application/gtk_app.hpp"

namespace lurdek::shell::gtk {

// Installs the routing for the app's windows (main thread, after the toolkit is up).
void route_closes_under_grab(GtkApp& app);
// Gives GDK's events back to GTK alone (before the app goes).
void stop_routing_closes();

}  // namespace lurdek::shell::gtk

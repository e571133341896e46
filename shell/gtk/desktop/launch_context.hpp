#pragma once
// What a program started for the user's action gets, so that its window may come to front: the
// startup id (X11) or activation token (Wayland) that GDK's launch context asks the desktop for.

#include <string>

#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk {

// For `program`, tied to the user's latest event that the program saw; empty without a display or
// when the desktop gives none. Main thread only.
std::string startup_id_for_launch(const char* program);
// This process's environment with DESKTOP_STARTUP_ID and XDG_ACTIVATION_TOKEN set to `startup_id`
// (both removed when it is empty, so that a child never presents itself with a token of ours).
GStrvPtr launch_environment(const std::string& startup_id);

}  // namespace lurdek::shell::gtk

#pragma once
// The program's own names and icon for every window: WM_CLASS and the icon the desktop shows.

#include "lurdek/config/app_context.hpp"

namespace lurdek::shell::gtk {

// Before GTK opens the display: the program's name and its display name.
void set_program_names(const config::AppContext& context);

// After GTK is up, before any window: the windows' class, the bundle identifier, as the installed
// desktop entry's StartupWMClass says (GTK's own default capitalises it).
void set_program_class(const config::AppContext& context);

// Before the first window is realised: the windows' default icon, the installed theme icon named after
// the bundle identifier when the icon theme has it, else the icon built into the binary. The about
// panel shows the same icon. Reading the icon theme takes a while: it waits until the first load runs.
void set_default_icon(const config::AppContext& context);

}  // namespace lurdek::shell::gtk

#pragma once
// The program's own names and icon for every window: WM_CLASS and the icon the desktop shows.

#include "lurdek/config/app_context.hpp"

namespace lurdek::shell::gtk {

// Before GTK opens the display: the program name and class, both the bundle identifier, so that the
// windows' WM_CLASS matches the installed desktop entry's StartupWMClass.
void set_program_names(const config::AppContext& context);

// After GTK is up: the default icon of every window and of the about panel. The installed theme icon
// named after the bundle identifier when the icon theme has it, else the icon built into the binary.
void set_program_icon(const config::AppContext& context);

}  // namespace lurdek::shell::gtk

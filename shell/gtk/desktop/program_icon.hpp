#pragma once
// The program's own names and icon for every window: WM_CLASS and the icon the desktop shows.

#include "lurdek/config/app_context.hpp"

namespace lurdek::shell::gtk {

// Before GTK opens the display: the program's name and its display name.
void set_program_names(const config::AppContext& context);

// After GTK is up, before any window: the windows' class and default icon. The class is the bundle
// identifier, as the installed desktop entry's StartupWMClass says (GTK's own default capitalises it);
// the icon is the installed theme icon named after the bundle identifier when the icon theme has it,
// else the icon built into the binary. The about panel shows the same icon.
void set_program_class_and_icon(const config::AppContext& context);

}  // namespace lurdek::shell::gtk

#pragma once
// What is drawn around a window's content, learnt before the window is first shown.

#include <gtk/gtk.h>

namespace lurdek::shell::gtk {

// Logical pixels on each side of the window's content (its menu bar and view).
struct FrameSides {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// GTK's own title bar when it draws the decorations; else on X11 the window manager's frame, asked of
// it before the window is mapped. None where nobody tells: a Wayland compositor's own decorations.
// Realizes the window.
FrameSides window_frame(GtkWindow* window);

}  // namespace lurdek::shell::gtk

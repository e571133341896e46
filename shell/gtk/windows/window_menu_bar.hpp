#pragma once
// The application menu as a GtkMenuBar in a view window; predefined items act on that window.

#include <gtk/gtk.h>

#include "lurdek/shell/menu.hpp"

namespace lurdek::shell::gtk {

class ViewWindow;
GtkWidget* build_menu_bar(const Menu& menu, ViewWindow& window, GtkAccelGroup* accelerators);

}  // namespace lurdek::shell::gtk

#pragma once
// GTK menus made from the shell's menu values: the application menu bar of each window.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurdek/shell/menu.hpp"

namespace lurdek::shell::gtk {

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
};

// "CmdOrCtrl+R" and the like (Ctrl here); none for a text that does not parse.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// The edit keys (Ctrl+C and the like), which the web view gets before the menu's accelerators.
bool is_page_first_key(guint keyval, GdkModifierType modifiers);

// What the items of one menu do when chosen; owned by the menu's top widget.
class MenuActions {
 public:
  virtual ~MenuActions() = default;
  virtual void item_chosen(const std::string& id) = 0;
  virtual void predefined_chosen(PredefinedItem item) = 0;
};

// Appends the entries to the menu shell; accelerators go to the group (none: left out).
// The shell takes `actions` over and frees it with itself.
void fill_menu_shell(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, MenuActions* actions,
                     GtkAccelGroup* accelerators);
void own_menu_actions(GtkWidget* shell, MenuActions* actions);

}  // namespace lurdek::shell::gtk

/*
 * Builds one window's GtkMenuBar from the application menu, filled by the shared menu code with a
 * per-bar actions object. Plain item choices go to the host's menu_event; predefined items go to
 * the host together with this window. The heap-allocated actions object is handed to
 * own_menu_actions along with the bar.
 */
#include "windows/window_menu_bar.hpp"

#include "menus/menu_items.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

class WindowMenuActions final : public MenuActions {
 public:
  WindowMenuActions(WindowHost& host, std::weak_ptr<ViewWindow> window)
      : host_(host), window_(std::move(window)) {}
  void item_chosen(const std::string& id) override { host_.menu_event(id); }
  void predefined_chosen(PredefinedItem item) override {
    // The window is held weakly so the bar's actions never keep it alive; a predefined choice made
    // after the window has been dropped, or is no longer alive, is ignored.
    if (auto window = window_.lock(); window && window->alive()) host_.predefined_menu_action(item, *window);
  }

 private:
  WindowHost& host_;
  std::weak_ptr<ViewWindow> window_;
};

}  // namespace

GtkWidget* build_menu_bar(const Menu& menu, ViewWindow& window, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  auto* actions = new WindowMenuActions(window.host(), window.weak_from_this());
  own_menu_actions(bar, actions);
  fill_menu_shell(GTK_MENU_SHELL(bar), menu.submenus, actions, accelerators);
  return bar;
}

}  // namespace lurdek::shell::gtk

/*
 * Builds the application's menu bar of four German submenus and reacts to its one custom item.
 * Nearly every entry is a predefined item that the shell handles itself. Only "Neu laden" carries
 * reload_item_id, so handle_app_menu ignores every other id and reloads the window that
 * reload_target picks.
 */
#include "app_menu.hpp"

#include <memory>

#include "window_actions.hpp"

namespace lurdek::app {
namespace {

using shell::MenuEntry;
using shell::PredefinedItem;

// Takes the first window, in the order webview_windows() lists them, that reports being focused.
// When none does, it falls back to the window labelled main_window_label.
std::shared_ptr<shell::WebViewWindow> reload_target(shell::AppHandle& app) {
  for (auto& window : app.webview_windows()) {
    auto focused = window->is_focused();
    if (focused && *focused) return window;  // an error counts as not focused
  }
  return app.webview_window(main_window_label);
}

}  // namespace

// The handle is unused and the menu is the same on every call, so the result always holds a menu.
Expected<shell::Menu> build_app_menu(shell::AppHandle& /*app*/) {
  shell::Menu menu;
  // The submenus appear in the bar in this order: application, edit, view, window. The reload
  // item's "CmdOrCtrl+R" is the only shortcut set here.
  menu.submenus = {
      MenuEntry::submenu(
          "Lurdek AI",
          {MenuEntry::predefined_item(PredefinedItem::About, "Über Lurdek AI"), MenuEntry::separator(),
           MenuEntry::predefined_item(PredefinedItem::Hide, "Lurdek AI ausblenden"),
           MenuEntry::predefined_item(PredefinedItem::HideOthers, "Andere ausblenden"),
           MenuEntry::predefined_item(PredefinedItem::ShowAll, "Alle einblenden"), MenuEntry::separator(),
           MenuEntry::predefined_item(PredefinedItem::Quit, "Lurdek AI beenden")}),
      MenuEntry::submenu(
          "Bearbeiten",
          {MenuEntry::predefined_item(PredefinedItem::Undo, "Widerrufen"),
           MenuEntry::predefined_item(PredefinedItem::Redo, "Wiederholen"), MenuEntry::separator(),
           MenuEntry::predefined_item(PredefinedItem::Cut, "Ausschneiden"),
           MenuEntry::predefined_item(PredefinedItem::Copy, "Kopieren"),
           MenuEntry::predefined_item(PredefinedItem::Paste, "Einsetzen"),
           MenuEntry::predefined_item(PredefinedItem::SelectAll, "Alles auswählen")}),
      MenuEntry::submenu(
          "Darstellung",
          {MenuEntry::item(std::string(reload_item_id), "Neu laden", "CmdOrCtrl+R"), MenuEntry::separator(),
           MenuEntry::predefined_item(PredefinedItem::Fullscreen, "Vollbild")}),
      MenuEntry::submenu("Fenster",
                         {MenuEntry::predefined_item(PredefinedItem::Minimize, "Im Dock ablegen"),
                          MenuEntry::predefined_item(PredefinedItem::Zoom, "Zoomen"), MenuEntry::separator(),
                          MenuEntry::predefined_item(PredefinedItem::CloseWindow, "Fenster schließen")}),
  };
  return menu;
}

void on_app_menu_event(shell::AppHandle& app, std::string_view id) { handle_app_menu(app, id); }

void handle_app_menu(shell::AppHandle& app, std::string_view id) {
  if (id != reload_item_id) return;
  // A null target does nothing, and the result of reload_view is dropped, so a failed reload
  // leaves no trace here.
  if (auto target = reload_target(app)) (void)reload_view(*target);
}

}  // namespace lurdek::app

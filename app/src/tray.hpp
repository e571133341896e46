#pragma once
// The tray icon and its menu: open, reload, start at login, set up another business, quit.

#include <string_view>
#include <vector>

#include "lurdek/expected.hpp"
#include "lurdek/shell/app.hpp"
#include "lurdek/shell/menu.hpp"

namespace lurdek::app {

inline constexpr std::string_view tray_icon_id = "lurdek-ai";
inline constexpr std::string_view tray_tooltip = "Lurdek AI";

inline constexpr std::string_view tray_open_id = "open";
inline constexpr std::string_view tray_reload_id = "reload";
inline constexpr std::string_view tray_autostart_id = "autostart";
inline constexpr std::string_view tray_change_id = "change";
inline constexpr std::string_view tray_quit_id = "quit";

// The seven entries top to bottom, the check mark of "autostart" as given.
std::vector<shell::MenuEntry> tray_menu_entries(bool autostart_enabled);

// Builds the tray once (setup step); the shell's error when it cannot be made.
Status build_tray(shell::AppHandle& app);

// The menu's events, by the chosen item's id; the tray carries the check item "autostart".
void handle_tray_menu(shell::TrayIcon& tray, shell::AppHandle& app, std::string_view id);

// Clicks and pointer events of the icon: only a left click, as the button goes up, brings "main" to front.
void handle_tray_icon(shell::AppHandle& app, const shell::TrayEvent& event);

}  // namespace lurdek::app

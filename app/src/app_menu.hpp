#pragma once
// The German application menu and its one own item, "Neu laden".

#include <string_view>

#include "lurdek/expected.hpp"
#include "lurdek/shell/app.hpp"
#include "lurdek/shell/menu.hpp"

namespace lurdek::app {

inline constexpr std::string_view reload_item_id = "neu-laden";

Expected<shell::Menu> build_app_menu(shell::AppHandle& app);

// The shell's menu-event handler; hands every event on to handle_app_menu.
void on_app_menu_event(shell::AppHandle& app, std::string_view id);

// Reloads the focused view window (else "main") for "neu-laden"; every other id is ignored.
void handle_app_menu(shell::AppHandle& app, std::string_view id);

}  // namespace lurdek::app

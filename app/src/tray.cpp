#include "tray.hpp"

#include <cassert>
#include <optional>
#include <string>

#include "settings.hpp"
#include "setup_step.hpp"
#include "shared_state.hpp"
#include "window_actions.hpp"

namespace lurdek::app {
namespace {

using shell::MenuEntry;

// A failed question counts as "not enabled".
bool autostart_enabled(shell::AppHandle& app) {
  auto enabled = app.autostart_is_enabled();
  return enabled && *enabled;
}

void reload_main(shell::AppHandle& app) {
  if (auto main = app.webview_window(main_window_label)) (void)reload_view(*main);
  bring_main_window_to_front(app);
}

// Back to the state of a first start: nothing stored, nothing allowed, the setup page in front.
void set_up_another_business(shell::AppHandle& app) {
  (void)save_settings(app, std::nullopt);
  clear_allowed(app);
  auto main = app.webview_window(main_window_label);
  if (!main) return;
  auto page = url::parse(setup_page_address);
  assert(page);  // a fixed, valid address
  (void)main->navigate(*page);
  bring_main_window_to_front(app);
}

void toggle_autostart(shell::TrayIcon& tray, shell::AppHandle& app) {
  if (autostart_enabled(app)) {
    (void)app.autostart_disable();
  } else {
    (void)app.autostart_enable();
  }
  // The mark shows what the facility reports now, whatever the platform showed after the click.
  (void)tray.set_checked(tray_autostart_id, autostart_enabled(app));
}

}  // namespace

std::vector<MenuEntry> tray_menu_entries(bool autostart) {
  return {
      MenuEntry::item(std::string(tray_open_id), "Stavrik öffnen"),
      MenuEntry::item(std::string(tray_reload_id), "Neu laden"),
      MenuEntry::separator(),
      MenuEntry::check(std::string(tray_autostart_id), "Mit dem Computer starten", autostart),
      MenuEntry::item(std::string(tray_change_id), "Anderen Betrieb einrichten \u2026"),
      MenuEntry::separator(),
      MenuEntry::item(std::string(tray_quit_id), "Lurdek AI beenden"),
  };
}

Status build_tray(shell::AppHandle& app) {
  shell::AppHandle* handle = &app;  // the handle outlives the tray, which lives as long as the process
  shell::TraySpec spec;
  spec.id = std::string(tray_icon_id);
  spec.tooltip = std::string(tray_tooltip);
  const config::Icon& icon = app.context().default_window_icon;
  if (icon.width > 0 && icon.height > 0) spec.icon = icon;  // none: the backend's own image
  spec.menu = tray_menu_entries(autostart_enabled(app));
  spec.menu_on_left_click = false;
  spec.on_menu_event = [handle](shell::TrayIcon& tray, std::string_view id) {
    handle_tray_menu(tray, *handle, id);
  };
  spec.on_tray_event = [handle](shell::TrayIcon&, const shell::TrayEvent& event) {
    handle_tray_icon(*handle, event);
  };
  auto built = app.build_tray(std::move(spec));
  if (!built) return unexpected(built.error());
  return {};
}

void handle_tray_menu(shell::TrayIcon& tray, shell::AppHandle& app, std::string_view id) {
  if (id == tray_open_id) {
    bring_main_window_to_front(app);
  } else if (id == tray_reload_id) {
    reload_main(app);
  } else if (id == tray_change_id) {
    set_up_another_business(app);
  } else if (id == tray_quit_id) {
    app.exit(0);
  } else if (id == tray_autostart_id) {
    toggle_autostart(tray, app);
  }
}

void handle_tray_icon(shell::AppHandle& app, const shell::TrayEvent& event) {
  if (event.kind == shell::TrayEvent::Kind::Click && event.button == shell::TrayEvent::Button::Left &&
      event.button_up) {
    bring_main_window_to_front(app);
  }
}

}  // namespace lurdek::app

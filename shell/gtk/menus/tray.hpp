#pragma once
// The tray icon: a StatusNotifierItem with its menu over dbusmenu. A left click (the host's Activate)
// reaches the program as a click; the host shows the menu itself on a right click.

#include <memory>
#include <string_view>

#include "desktop/activation.hpp"
#include "lurdek/config/app_context.hpp"
#include "lurdek/shell/app.hpp"
#include "menus/dbus_menu.hpp"
#include "menus/status_notifier.hpp"
#include "support/main_thread.hpp"

namespace lurdek::shell::gtk {

// What the program hears of a host's call on the item.
TrayEvent tray_event_for(SniCall call);

class Tray final : public TrayIcon {
 public:
  // Without a session bus the tray is made all the same but shows nowhere (said on standard error).
  // `on_activation` hears, before the program hears of a left click, what the host gave for bringing
  // a window to front: its token, and that the user acted just now.
  static Expected<std::shared_ptr<Tray>> create(MainThread& main, const config::AppContext& context,
                                                TraySpec spec,
                                                std::function<void(Activation)> on_activation = {});
  ~Tray() override;
  Status set_checked(std::string_view item_id, bool checked) override;

  // For the backend's tests.
  const StatusNotifierItem* item() const { return item_.get(); }
  DbusMenu& menu() { return *menu_; }

 private:
  Tray() = default;
  void menu_chosen(std::string_view id);
  void host_called(SniCall call);

  MainThread* main_ = nullptr;
  std::function<void(TrayIcon&, std::string_view)> on_menu_event_;
  std::function<void(TrayIcon&, const TrayEvent&)> on_tray_event_;
  std::function<void(Activation)> on_activation_;
  std::unique_ptr<DbusMenu> menu_;
  std::unique_ptr<StatusNotifierItem> item_;  // none without a session bus
};

}  // namespace lurdek::shell::gtk

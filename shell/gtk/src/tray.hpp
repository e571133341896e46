#pragma once
// The tray icon as a StatusNotifierItem (libayatana-appindicator). The indicator reports no clicks
// on the icon itself: any click opens its menu.

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>

#include "lurdek/shell/app.hpp"
#include "main_thread.hpp"

namespace lurdek::shell::gtk {

class GtkApp;
class TrayMenuActions;

class Tray final : public TrayIcon {
 public:
  static Expected<std::shared_ptr<Tray>> create(GtkApp& app, TraySpec spec);
  ~Tray() override;
  Status set_checked(std::string_view item_id, bool checked) override;
  GtkWidget* menu() const { return menu_; }

 private:
  Tray() = default;
  GObject* indicator_ = nullptr;        // the AppIndicator, owned
  GtkWidget* menu_ = nullptr;           // sunk, owned
  TrayMenuActions* actions_ = nullptr;  // owned by the menu
  MainThread* main_ = nullptr;
};

}  // namespace lurdek::shell::gtk

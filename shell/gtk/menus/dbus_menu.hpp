#pragma once
// The tray menu exported over com.canonical.dbusmenu (libdbusmenu-glib), where the tray host reads and
// shows it; a "clicked" event of the host becomes the chosen item's id.

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lurdek/expected.hpp"
#include "lurdek/shell/menu.hpp"
#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk {

inline constexpr const char* dbus_menu_path = "/MenuBar";

// A label as dbusmenu shows it literally: an underscore marks an access key there, so each is doubled.
std::string dbus_menu_label(std::string_view label);

class DbusMenu {
 public:
  // Main thread only. Items and check items report their id; a predefined item cannot be made here.
  static Expected<std::unique_ptr<DbusMenu>> export_at(const char* path,
                                                       const std::vector<MenuEntry>& entries,
                                                       std::function<void(std::string_view)> on_chosen);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // False when no check item has the id.
  bool set_checked(std::string_view id, bool checked);

  void chosen(const std::string& id) const;

 private:
  DbusMenu() = default;
  Status append(DbusmenuMenuitem* parent, const std::vector<MenuEntry>& entries);

  struct Slot {
    DbusMenu* menu;
    std::string id;
    DbusmenuMenuitem* item;
    gulong handler;
  };

  GRef<DbusmenuServer> server_;
  GRef<DbusmenuMenuitem> root_;
  std::function<void(std::string_view)> on_chosen_;
  std::vector<GRef<DbusmenuMenuitem>> items_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::map<std::string, DbusmenuMenuitem*, std::less<>> checks_;
};

}  // namespace lurdek::shell::gtk

/*
 * Builds a dbusmenu tree from the shell's menu entries and exports it under an object path,
 * reporting each activated item's id through one callback. export_at makes the root and lets
 * append walk the entries recursively. Only then does it create the server and give it the root.
 * append keeps a reference to every item, a heap Slot per clickable item for its signal, and a map
 * from check ids to items, so set_checked can later change a check's state by id.
 */
#include "menus/dbus_menu.hpp"

#include <cstdio>

namespace lurdek::shell::gtk {
std::string dbus_menu_label(std::string_view label) {
  std::string out;
  for (char c : label) {
    out += c;
    // Each underscore is doubled: "Save_As" becomes "Save__As", which dbusmenu shows as "Save_As"
    // with no access key.
    if (c == '_') out += '_';
  }
  return out;
}

Expected<std::unique_ptr<DbusMenu>> DbusMenu::export_at(const char* path,
                                                        const std::vector<MenuEntry>& entries,
                                                        std::function<void(std::string_view)> on_chosen) {
  std::unique_ptr<DbusMenu> menu(new DbusMenu());
  menu->on_chosen_ = std::move(on_chosen);
  menu->root_ = adopt_ref(dbusmenu_menuitem_new());
  if (!menu->root_) return unexpected(std::string("the tray menu cannot be made"));
  // The entries go under the root before the server exists, so the tree is complete when it is
  // first exported; any failure drops the partly built menu with the returned error.
  if (auto appended = menu->append(menu->root_.get(), entries); !appended)
    return unexpected(appended.error());
  menu->server_ = adopt_ref(dbusmenu_server_new(path));
  if (!menu->server_) return unexpected(std::string("the tray menu cannot be exported"));
  dbusmenu_server_set_root(menu->server_.get(), menu->root_.get());
  return menu;
}

Status DbusMenu::append(DbusmenuMenuitem* parent, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::Kind::Predefined) {
      // One predefined entry anywhere, a submenu included, fails the whole menu.
      return unexpected("the tray menu cannot hold the predefined item \"" + entry.label + "\"");
    }
    GRef<DbusmenuMenuitem> item = adopt_ref(dbusmenu_menuitem_new());
    if (!item) return unexpected(std::string("a tray menu item cannot be made"));
    DbusmenuMenuitem* mi = item.get();
    if (entry.kind == MenuEntry::Kind::Separator) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, dbus_menu_label(entry.label).c_str());
      dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
    }
    if (entry.kind == MenuEntry::Kind::Check) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
      dbusmenu_menuitem_property_set_int(
          mi, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
          entry.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
      // A later check item with the same id replaces the earlier one in the map, so set_checked
      // then reaches only the last.
      checks_[entry.id] = mi;
    }
    if (entry.kind == MenuEntry::Kind::Submenu) {
      if (auto inner = append(mi, entry.children); !inner) return inner;
    }
    if (entry.kind == MenuEntry::Kind::Item || entry.kind == MenuEntry::Kind::Check) {
      // The Slot lives on the heap so that its address, given to the signal as user data, stays
      // put while slots_ grows.
      auto slot = std::make_unique<Slot>(Slot{this, entry.id, mi, 0});
      slot->handler = g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                       G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer data) {
                                         const auto* chosen = static_cast<const Slot*>(data);
                                         chosen->menu->chosen(chosen->id);
                                       }),
                                       slot.get());
      slots_.push_back(std::move(slot));
    }
    dbusmenu_menuitem_child_append(parent, mi);
    // This reference keeps slot->item valid when the destructor disconnects, since items_ is
    // destroyed only after the destructor body.
    items_.push_back(std::move(item));
  }
  return {};
}

DbusMenu::~DbusMenu() {
  // The server may hold the items longer than this object lives: no choice reaches it afterwards.
  for (const auto& slot : slots_) g_signal_handler_disconnect(slot->item, slot->handler);
  server_.reset();
  root_.reset();
}

bool DbusMenu::set_checked(std::string_view id, bool checked) {
  auto it = checks_.find(id);
  if (it == checks_.end()) return false;
  dbusmenu_menuitem_property_set_int(
      it->second, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
      checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  return true;
}

void DbusMenu::chosen(const std::string& id) const {
  // The callback runs here so that an exception from it does not unwind through the C signal
  // emission.
  if (!on_chosen_) return;
  try {
    on_chosen_(id);
  } catch (...) {
    std::fprintf(stderr, "the tray menu handler failed\n");
  }
}

}  // namespace lurdek::shell::gtk

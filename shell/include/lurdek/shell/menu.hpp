#pragma once
// Menus as plain values: the program describes them, the backend makes the platform's menus.

#include <string>
#include <vector>

namespace lurdek::shell {

enum class PredefinedItem {
  About,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Fullscreen,
  Minimize,
  Zoom,
  CloseWindow,
};

struct MenuEntry {
  enum class Kind { Item, Check, Predefined, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string id;           // Item and Check: the id menu events carry
  std::string label;        // Item, Check, Predefined, Submenu
  std::string accelerator;  // Item: e.g. "CmdOrCtrl+R" (Ctrl+R here); one that does not parse is left out
  PredefinedItem predefined = PredefinedItem::About;
  bool checked = false;
  bool enabled = true;
  std::vector<MenuEntry> children;  // Submenu

  static MenuEntry item(std::string id, std::string label, std::string accelerator = {}) {
    MenuEntry e;
    e.kind = Kind::Item;
    e.id = std::move(id);
    e.label = std::move(label);
    e.accelerator = std::move(accelerator);
    return e;
  }
  static MenuEntry check(std::string id, std::string label, bool checked) {
    MenuEntry e;
    e.kind = Kind::Check;
    e.id = std::move(id);
    e.label = std::move(label);
    e.checked = checked;
    return e;
  }
  static MenuEntry predefined_item(PredefinedItem which, std::string label) {
    MenuEntry e;
    e.kind = Kind::Predefined;
    e.predefined = which;
    e.label = std::move(label);
    return e;
  }
  static MenuEntry separator() {
    MenuEntry e;
    e.kind = Kind::Separator;
    return e;
  }
  static MenuEntry submenu(std::string label, std::vector<MenuEntry> children) {
    MenuEntry e;
    e.kind = Kind::Submenu;
    e.label = std::move(label);
    e.children = std::move(children);
    return e;
  }
};

// The application menu: its submenus in menu-bar order.
struct Menu {
  std::vector<MenuEntry> submenus;
};

}  // namespace lurdek::shell

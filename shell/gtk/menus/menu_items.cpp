/*
 * Turns the shell's menu entries into GTK menu items and keyboard accelerators. fill_menu_shell
 * walks the entries recursively. It gives each clickable item a heap ItemAction that forwards
 * activation to a MenuActions object, and adds accelerators when a group is given.
 * parse_accelerator reads texts such as "CmdOrCtrl+Shift+R" into a key value and a modifier mask,
 * with key_named resolving the last part. kStandardKeys supplies the keys of predefined items and,
 * through is_page_first_key, tells which key presses the web view sees first.
 */
#include "menus/menu_items.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace lurdek::shell::gtk {
namespace {

// A copy of what one activated item needs, so that the handler does not depend on the entry vector
// outliving fill_menu_shell.
struct ItemAction {
  MenuActions* actions;
  MenuEntry::Kind kind;
  std::string id;
  PredefinedItem predefined;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto& action = *static_cast<ItemAction*>(data);
  // Exceptions stop here, since they cannot pass through GTK's C signal emission.
  try {
    if (action.kind == MenuEntry::Kind::Predefined) {
      action.actions->predefined_chosen(action.predefined);
    } else {
      action.actions->item_chosen(action.id);
    }
  } catch (...) {
    std::fprintf(stderr, "a menu action failed\n");
  }
}

void connect_action(GtkWidget* item, MenuActions* actions, const MenuEntry& entry) {
  // Freed by the destroy notify below when the handler is disconnected, as happens when the item
  // is destroyed.
  auto* action = new ItemAction{actions, entry.kind, entry.id, entry.predefined};
  g_signal_connect_data(
      item, "activate", G_CALLBACK(on_activate), action,
      [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags(0));
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(g_ascii_tolower(c));
  return out;
}

std::optional<guint> key_named(std::string_view part) {
  // A single printable character is lowered first: "R" gives the key value of 'r', the same as
  // "r".
  if (part.size() == 1 && g_ascii_isgraph(part[0]))
    return gdk_unicode_to_keyval(gunichar(g_ascii_tolower(part[0])));
  const std::string name = lower(part);
  static const std::pair<std::string_view, guint> kNamed[] = {
      {"plus", GDK_KEY_plus},      {"enter", GDK_KEY_Return},        {"return", GDK_KEY_Return},
      {"esc", GDK_KEY_Escape},     {"escape", GDK_KEY_Escape},       {"space", GDK_KEY_space},
      {"tab", GDK_KEY_Tab},        {"backspace", GDK_KEY_BackSpace}, {"delete", GDK_KEY_Delete},
      {"up", GDK_KEY_Up},          {"down", GDK_KEY_Down},           {"left", GDK_KEY_Left},
      {"right", GDK_KEY_Right},    {"home", GDK_KEY_Home},           {"end", GDK_KEY_End},
      {"pageup", GDK_KEY_Page_Up}, {"pagedown", GDK_KEY_Page_Down}};
  for (const auto& [named, value] : kNamed) {
    if (name == named) return value;
  }
  // Function keys "f1" to "f24": "f5" gives GDK_KEY_F1 + 4, while "f05" fails because "5" differs
  // from "05", and "f25" is out of range.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    const int number = std::atoi(name.c_str() + 1);
    if (number >= 1 && number <= 24 && std::to_string(number) == name.substr(1))
      return GDK_KEY_F1 + guint(number - 1);
  }
  return std::nullopt;
}

struct StandardKey {
  PredefinedItem item;
  const char* accelerator;
  bool page_first;  // the web view gets the key first; the item acts only when the page left it
};

// GTK's usual keys of the predefined items. Text fields and pages handle their own editing keys, so
// those reach the web view first; quitting, closing and full screen stay the program's.
constexpr StandardKey kStandardKeys[] = {
    {PredefinedItem::Quit, "Ctrl+Q", false},      {PredefinedItem::CloseWindow, "Ctrl+W", false},
    {PredefinedItem::Fullscreen, "F11", false},   {PredefinedItem::Undo, "Ctrl+Z", true},
    {PredefinedItem::Redo, "Shift+Ctrl+Z", true}, {PredefinedItem::Cut, "Ctrl+X", true},
    {PredefinedItem::Copy, "Ctrl+C", true},       {PredefinedItem::Paste, "Ctrl+V", true},
    {PredefinedItem::SelectAll, "Ctrl+A", true},
};

void add_key(GtkWidget* item, const std::string& text, GtkAccelGroup* accelerators) {
  if (const auto accelerator = parse_accelerator(text)) {
    gtk_widget_add_accelerator(item, "activate", accelerators, accelerator->key, accelerator->modifiers,
                               GTK_ACCEL_VISIBLE);
  }
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  // Modifiers joined by "+", the key last; "Ctrl++" names the plus key itself.
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  while (true) {
    std::size_t end = text.find('+', begin);
    // The split keeps as the key a '+' that is the last character and directly follows a
    // separator: "Ctrl++" yields {"Ctrl", "+"}, while "Ctrl+" yields {"Ctrl", ""} and "" yields
    // {""}.
    if (end == std::string_view::npos || (end == begin && end + 1 == text.size())) {
      parts.push_back(text.substr(begin));
      break;
    }
    parts.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  // An empty key part, as from "Ctrl+" or "", fails.
  if (parts.empty() || parts.back().empty()) return std::nullopt;
  Accelerator result;
  // Every part before the last must be a known modifier, and one unknown name fails the whole
  // text. A repeated modifier only sets its bit again. "Cmd" and "Command" map to Control as well.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control" ||
        name == "cmd" || name == "command") {
      result.modifiers = GdkModifierType(result.modifiers | GDK_CONTROL_MASK);
    } else if (name == "shift") {
      result.modifiers = GdkModifierType(result.modifiers | GDK_SHIFT_MASK);
    } else if (name == "alt" || name == "option") {
      result.modifiers = GdkModifierType(result.modifiers | GDK_MOD1_MASK);
    } else if (name == "super" || name == "meta") {
      result.modifiers = GdkModifierType(result.modifiers | GDK_SUPER_MASK);
    } else {
      return std::nullopt;
    }
  }
  auto key = key_named(parts.back());
  if (!key) return std::nullopt;
  result.key = *key;
  return result;
}

void fill_menu_shell(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, MenuActions* actions,
                     GtkAccelGroup* accelerators) {
  for (const auto& entry : entries) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case MenuEntry::Kind::Separator:
        item = gtk_separator_menu_item_new();
        break;
      case MenuEntry::Kind::Submenu: {
        item = gtk_menu_item_new_with_label(entry.label.c_str());
        GtkWidget* submenu = gtk_menu_new();
        // The submenu gets the same group, so the accelerators of its items are active too.
        if (accelerators) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        // The recursion shares one actions object and one group with every nested submenu.
        fill_menu_shell(GTK_MENU_SHELL(submenu), entry.children, actions, accelerators);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        break;
      }
      case MenuEntry::Kind::Check:
        // Check items report their choice but never get an accelerator.
        item = gtk_check_menu_item_new_with_label(entry.label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        connect_action(item, actions, entry);
        break;
      case MenuEntry::Kind::Item:
      case MenuEntry::Kind::Predefined:
        item = gtk_menu_item_new_with_label(entry.label.c_str());
        connect_action(item, actions, entry);
        if (!accelerators) break;  // menus without a window (the tray's) carry no keys
        if (entry.kind == MenuEntry::Kind::Item && !entry.accelerator.empty()) {
          add_key(item, entry.accelerator, accelerators);
        } else if (entry.kind == MenuEntry::Kind::Predefined) {
          for (const auto& key : kStandardKeys) {
            if (key.item == entry.predefined) add_key(item, key.accelerator, accelerators);
          }
        }
        break;
    }
    // This applies to every kind, separators and submenu headers included.
    gtk_widget_set_sensitive(item, entry.enabled);
    gtk_menu_shell_append(shell, item);
  }
}

bool is_page_first_key(guint keyval, GdkModifierType modifiers) {
  // The key is lowered and the modifiers masked to GTK's default set, so lock modifiers do not
  // prevent a match. For example, Shift+Ctrl+Z arrives as 'Z' with Shift and Control, lowers to
  // 'z', and matches the Redo entry.
  const guint key = gdk_keyval_to_lower(keyval);
  const auto mods = GdkModifierType(modifiers & gtk_accelerator_get_default_mod_mask());
  for (const auto& standard : kStandardKeys) {
    if (!standard.page_first) continue;
    // The standard texts are parsed again on each call; only page_first entries are compared.
    const auto accelerator = parse_accelerator(standard.accelerator);
    if (accelerator && accelerator->key == key && accelerator->modifiers == mods) return true;
  }
  return false;
}

void own_menu_actions(GtkWidget* shell, MenuActions* actions) {
  // The widget holds the actions under this key and deletes them when it is finalized or when the
  // key is set again.
  g_object_set_data_full(G_OBJECT(shell), "lurdek-menu-actions", actions,
                         [](gpointer data) { delete static_cast<MenuActions*>(data); });
}

}  // namespace lurdek::shell::gtk

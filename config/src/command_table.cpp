// The shell's and its facilities' permission manifests as data, and the grants the program makes from them.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "lurdek/config/permissions.hpp"

namespace lurdek::config {
namespace {

// One permission group as constant data; all three members view string literals, so the lists stay
// valid for the whole run.
struct GroupData {
  std::string_view name;
  std::initializer_list<std::string_view> commands;
  // Default set: these commands' allow permissions (empty list: all of them).
  std::initializer_list<std::string_view> default_commands;
};

// The only window label that any grant names; used by shell_permission_tables.
constexpr std::string_view kMainWindow = "main";

// The nine core groups, in the umbrella's order. Each group's commands, then its default set.
const std::initializer_list<GroupData> kCoreGroups = {
    {"app",
     {"app.name", "app.version", "app.identifier", "app.shell_version", "app.bundle_type",
      "app.supports_multiple_windows", "app.register_listener", "app.remove_listener", "app.show", "app.hide",
      "app.set_theme", "app.default_window_icon", "app.fetch_data_store_identifiers", "app.remove_data_store",
      "app.set_dock_visibility", "app.exit"},
     {"app.name", "app.version", "app.identifier", "app.shell_version", "app.bundle_type",
      "app.supports_multiple_windows", "app.register_listener", "app.remove_listener"}},
    {"event", {"event.emit", "event.emit_to", "event.listen", "event.unlisten"}, {}},
    {"image", {"image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size"}, {}},
    {"menu",
     {"menu.new",
      "menu.append",
      "menu.prepend",
      "menu.insert",
      "menu.remove",
      "menu.remove_at",
      "menu.items",
      "menu.get",
      "menu.popup",
      "menu.create_default",
      "menu.set_as_app_menu",
      "menu.set_as_window_menu",
      "menu.set_as_app_window_menu",
      "menu.set_as_app_help_menu",
      "menu.text",
      "menu.set_text",
      "menu.is_enabled",
      "menu.set_enabled",
      "menu.is_checked",
      "menu.set_checked",
      "menu.set_accelerator",
      "menu.set_icon"},
     {}},
    {"path",
     {"path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname", "path.extname",
      "path.basename", "path.is_absolute"},
     {}},
    {"resources", {"resources.close"}, {}},
    {"tray",
     {"tray.new", "tray.get_by_id", "tray.remove_by_id", "tray.set_icon", "tray.set_icon_as_template",
      "tray.set_icon_with_as_template", "tray.set_menu", "tray.set_show_menu_on_left_click",
      "tray.set_temp_dir_path", "tray.set_title", "tray.set_tooltip", "tray.set_visible"},
     {}},
    {"webview",
     {"webview.get_all_webviews", "webview.webview_position", "webview.webview_size",
      "webview.internal_toggle_devtools", "webview.create_webview", "webview.create_webview_window",
      "webview.webview_close", "webview.set_webview_size", "webview.set_webview_position",
      "webview.set_webview_focus", "webview.set_webview_zoom", "webview.set_webview_background_color",
      "webview.webview_hide", "webview.webview_show", "webview.print", "webview.reparent",
      "webview.clear_all_browsing_data", "webview.set_webview_auto_resize"},
     {"webview.get_all_webviews", "webview.webview_position", "webview.webview_size",
      "webview.internal_toggle_devtools"}},
    {"window",
     {"window.get_all_windows",
      "window.inner_position",
      "window.outer_position",
      "window.inner_size",
      "window.outer_size",
      "window.scale_factor",
      "window.theme",
      "window.title",
      "window.activity_name",
      "window.scene_identifier",
      "window.is_always_on_top",
      "window.is_closable",
      "window.is_decorated",
      "window.is_enabled",
      "window.is_focused",
      "window.is_fullscreen",
      "window.is_maximizable",
      "window.is_maximized",
      "window.is_minimizable",
      "window.is_minimized",
      "window.is_resizable",
      "window.is_visible",
      "window.available_monitors",
      "window.current_monitor",
      "window.primary_monitor",
      "window.monitor_from_point",
      "window.cursor_position",
      "window.internal_toggle_maximize",
      "window.create",
      "window.center",
      "window.request_user_attention",
      "window.set_enabled",
      "window.set_resizable",
      "window.set_maximizable",
      "window.set_minimizable",
      "window.set_closable",
      "window.set_title",
      "window.maximize",
      "window.unmaximize",
      "window.toggle_maximize",
      "window.minimize",
      "window.unminimize",
      "window.show",
      "window.hide",
      "window.close",
      "window.destroy",
      "window.set_decorations",
      "window.set_shadow",
      "window.set_effects",
      "window.set_always_on_top",
      "window.set_always_on_bottom",
      "window.set_visible_on_all_workspaces",
      "window.set_content_protected",
      "window.set_size",
      "window.set_min_size",
      "window.set_max_size",
      "window.set_size_constraints",
      "window.set_position",
      "window.set_fullscreen",
      "window.set_simple_fullscreen",
      "window.set_focus",
      "window.set_focusable",
      "window.set_skip_taskbar",
      "window.set_cursor_grab",
      "window.set_cursor_visible",
      "window.set_cursor_icon",
      "window.set_cursor_position",
      "window.set_ignore_cursor_events",
      "window.start_dragging",
      "window.start_resize_dragging",
      "window.set_progress_bar",
      "window.set_badge_count",
      "window.set_badge_label",
      "window.set_overlay_icon",
      "window.set_icon",
      "window.set_title_bar_style",
      "window.set_theme",
      "window.set_background_color",
      "window.set_window_controls_position"},
     {"window.get_all_windows",
      "window.inner_position",
      "window.outer_position",
      "window.inner_size",
      "window.outer_size",
      "window.scale_factor",
      "window.theme",
      "window.title",
      "window.activity_name",
      "window.scene_identifier",
      "window.is_always_on_top",
      "window.is_closable",
      "window.is_decorated",
      "window.is_enabled",
      "window.is_focused",
      "window.is_fullscreen",
      "window.is_maximizable",
      "window.is_maximized",
      "window.is_minimizable",
      "window.is_minimized",
      "window.is_resizable",
      "window.is_visible",
      "window.available_monitors",
      "window.current_monitor",
      "window.primary_monitor",
      "window.monitor_from_point",
      "window.cursor_position",
      "window.internal_toggle_maximize"}},
};

// The four facilities; none of their commands is granted.
const std::initializer_list<GroupData> kFacilities = {
    {"autostart", {"autostart.enable", "autostart.disable", "autostart.is_enabled"}, {}},
    {"deep-link",
     {"deep-link.get_current", "deep-link.register", "deep-link.unregister", "deep-link.is_registered"},
     {"deep-link.get_current"}},
    {"opener",
     {"opener.open_url", "opener.reveal_item_in_dir", "opener.open_path"},
     {"opener.open_url", "opener.reveal_item_in_dir"}},
    {"window-state",
     {"window-state.save_window_state", "window-state.restore_state", "window-state.filename"},
     {}},
};

// "window.is_visible" -> "is-visible": the part after the group's dot, with "_" written as "-".
std::string permission_suffix(std::string_view command) {
  // find returns npos when there is no dot, and npos + 1 wraps to 0, so a dotless command keeps
  // its whole text. Example: menu.set_as_app_menu becomes set_as_app_menu, then set-as-app-menu.
  std::string suffix(command.substr(command.find('.') + 1));
  std::replace(suffix.begin(), suffix.end(), '_', '-');
  return suffix;
}

// Example: allow_id("window", "window.is_visible") gives window:allow-is-visible; the group name,
// not the command's own prefix, starts the identifier.
std::string allow_id(std::string_view group, std::string_view command) {
  return std::string(group) + ":allow-" + permission_suffix(command);
}

// Every command yields two permissions: an allow one listing it in allow_commands, then a deny one
// listing it in deny_commands. A group of n commands therefore has 2n permissions, in command
// order.
Manifest group_manifest(const GroupData& group) {
  Manifest manifest{std::string(group.name), {}, {}};
  for (const auto command : group.commands) {
    manifest.permissions.push_back({allow_id(group.name, command), {std::string(command)}, {}, {}});
    manifest.permissions.push_back(
        {std::string(group.name) + ":deny-" + permission_suffix(command), {}, {std::string(command)}, {}});
  }
  // An empty default list stands for all commands: event's default set holds all four of its allow
  // identifiers, while app's holds only the eight listed ones. A group cannot get an empty default
  // set this way.
  for (const auto command : group.default_commands.size() ? group.default_commands : group.commands) {
    manifest.default_set.push_back(allow_id(group.name, command));
  }
  return manifest;
}

// Linear search for the first manifest with that name, or nullptr; the pointer points into the
// vector and stays valid only while the vector is not resized.
const Manifest* find_manifest(const std::vector<Manifest>& manifests, std::string_view name) {
  for (const auto& manifest : manifests) {
    if (manifest.name == name) return &manifest;
  }
  return nullptr;
}

// Appends the commands that a permission identifier allows, resolving "<manifest>:default" sets.
void resolve(const std::vector<Manifest>& manifests, std::string_view identifier, int depth,
             std::vector<std::string>& commands) {
  // Without a colon, substr(0, npos) takes the whole identifier as the manifest name.
  const std::size_t colon = identifier.find(':');
  const Manifest* manifest = find_manifest(manifests, identifier.substr(0, colon));
  // An unknown manifest adds nothing. With the current tables the deepest call is depth 2:
  // core:default at 0, app:default at 1, app:allow-name at 2.
  if (manifest == nullptr || depth > 4) return;  // the tables are fixed: the depth bound only guards edits
  // A default set is expanded member by member, in stored order, one level deeper.
  if (identifier.substr(colon + 1) == "default") {
    for (const auto& member : manifest->default_set) resolve(manifests, member, depth + 1, commands);
    return;
  }
  // Deny permissions and the opener scope permission have no allow_commands, so naming them adds
  // nothing. A command already collected is skipped, so its first occurrence fixes its position.
  for (const auto& permission : manifest->permissions) {
    if (permission.identifier != identifier) continue;
    for (const auto& command : permission.allow_commands) {
      if (std::find(commands.begin(), commands.end(), command) == commands.end()) commands.push_back(command);
    }
  }
}

}  // namespace

// Manifests come out in a fixed order: the umbrella core, the nine core groups, then the four
// facilities. The denied and scopes tables stay empty.
PermissionTables shell_permission_tables() {
  PermissionTables tables;
  Manifest umbrella{"core", {}, {}};
  // The umbrella's default set only refers to each core group's default set, such as app:default,
  // which resolve expands.
  for (const auto& group : kCoreGroups) umbrella.default_set.push_back(std::string(group.name) + ":default");
  tables.manifests.push_back(std::move(umbrella));
  for (const auto& group : kCoreGroups) tables.manifests.push_back(group_manifest(group));
  for (const auto& facility : kFacilities) tables.manifests.push_back(group_manifest(facility));

  // The URL-opening facility's one scope permission: which URLs opener.open_url may be asked for.
  Manifest& opener = *std::find_if(tables.manifests.begin(), tables.manifests.end(),
                                   [](const Manifest& m) { return m.name == "opener"; });
  opener.permissions.push_back(
      {"opener:allow-default-urls", {}, {}, {"mailto:*", "tel:*", "http://*", "https://*"}});
  // This default set is never reached from core:default, so the scope permission grants nothing
  // through allowed.
  opener.default_set.push_back("opener:allow-default-urls");

  std::vector<std::string> granted;
  // Only the core umbrella is resolved, so no facility command is granted. With these tables
  // granted ends up with 92 commands: 8 app, 4 event, 5 image, 22 menu, 8 path, 1 resources, 12
  // tray, 4 webview and 28 window.
  resolve(tables.manifests, "core:default", 0, granted);
  for (auto& command : granted) {
    // Each granted command gets exactly one grant: local pages only, window pattern main, no
    // web-view pattern. The strings are moved out because granted is not used afterward.
    tables.allowed.push_back({std::move(command), {Grant{true, std::string(kMainWindow), std::nullopt}}});
  }
  return tables;
}

}  // namespace lurdek::config

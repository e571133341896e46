// The shell's and its facilities' permission manifests as data, and the grants the program makes from them.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "lurdek/config/permissions.hpp"

namespace lurdek::config {
namespace {

struct GroupData {
  std::string_view name;
  std::initializer_list<std::string_view> commands;
  // Default set: these commands' allow permissions (empty list: all of them), then `default_extra`.
  std::initializer_list<std::string_view> default_commands;
};

constexpr std::string_view kMainWindow = "main";

const std::initializer_list<GroupData> kCoreGroups = {
    {"app", {"app.name", "app.version", "app.identifier", "app.shell_version"}, {}},
    {"event", {"event.emit", "event.emit_to", "event.listen", "event.unlisten"}, {}},
    {"path",
     {"path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname", "path.extname",
      "path.basename", "path.is_absolute"},
     {}},
    {"window",
     {"window.get_all_windows", "window.inner_position", "window.outer_position", "window.inner_size",
      "window.outer_size", "window.scale_factor", "window.title", "window.is_focused", "window.is_visible",
      "window.is_maximized", "window.is_minimized", "window.is_fullscreen", "window.is_decorated",
      "window.is_resizable"},
     {}},
    {"webview", {"webview.get_all_webviews", "webview.webview_position", "webview.webview_size"}, {}},
};

const std::initializer_list<GroupData> kFacilities = {
    {"autostart", {"autostart.enable", "autostart.disable", "autostart.is_enabled"}, {}},
    {"deep-link", {"deep-link.get_current"}, {"deep-link.get_current"}},
    {"opener", {"opener.open_url", "opener.reveal_item_in_dir"}, {}},
    {"window-state",
     {"window-state.save_window_state", "window-state.restore_state", "window-state.filename"},
     {}},
};

// "window.is_visible" -> "is-visible": the part after the group's dot, with "_" written as "-".
std::string permission_suffix(std::string_view command) {
  std::string suffix(command.substr(command.find('.') + 1));
  std::replace(suffix.begin(), suffix.end(), '_', '-');
  return suffix;
}

std::string allow_id(std::string_view group, std::string_view command) {
  return std::string(group) + ":allow-" + permission_suffix(command);
}

Manifest group_manifest(const GroupData& group) {
  Manifest manifest{std::string(group.name), {}, {}};
  for (const auto command : group.commands) {
    manifest.permissions.push_back({allow_id(group.name, command), {std::string(command)}, {}, {}});
    manifest.permissions.push_back(
        {std::string(group.name) + ":deny-" + permission_suffix(command), {}, {std::string(command)}, {}});
  }
  for (const auto command : group.default_commands.size() ? group.default_commands : group.commands) {
    manifest.default_set.push_back(allow_id(group.name, command));
  }
  return manifest;
}

const Manifest* find_manifest(const std::vector<Manifest>& manifests, std::string_view name) {
  for (const auto& manifest : manifests) {
    if (manifest.name == name) return &manifest;
  }
  return nullptr;
}

// Appends the commands that a permission identifier allows, resolving "<manifest>:default" sets.
void resolve(const std::vector<Manifest>& manifests, std::string_view identifier, int depth,
             std::vector<std::string>& commands) {
  const std::size_t colon = identifier.find(':');
  const Manifest* manifest = find_manifest(manifests, identifier.substr(0, colon));
  if (manifest == nullptr || depth > 4) return;  // the tables are fixed: the depth bound only guards edits
  if (identifier.substr(colon + 1) == "default") {
    for (const auto& member : manifest->default_set) resolve(manifests, member, depth + 1, commands);
    return;
  }
  for (const auto& permission : manifest->permissions) {
    if (permission.identifier != identifier) continue;
    for (const auto& command : permission.allow_commands) {
      if (std::find(commands.begin(), commands.end(), command) == commands.end()) commands.push_back(command);
    }
  }
}

}  // namespace

PermissionTables shell_permission_tables() {
  PermissionTables tables;
  Manifest umbrella{"core", {}, {}};
  for (const auto& group : kCoreGroups) umbrella.default_set.push_back(std::string(group.name) + ":default");
  tables.manifests.push_back(std::move(umbrella));
  for (const auto& group : kCoreGroups) tables.manifests.push_back(group_manifest(group));
  for (const auto& facility : kFacilities) tables.manifests.push_back(group_manifest(facility));

  // The URL-opening facility's one scope permission: which URLs opener.open_url may be asked for.
  Manifest& opener = *std::find_if(tables.manifests.begin(), tables.manifests.end(),
                                   [](const Manifest& m) { return m.name == "opener"; });
  opener.permissions.push_back(
      {"opener:allow-default-urls", {}, {}, {"mailto:*", "tel:*", "http://*", "https://*"}});
  opener.default_set.push_back("opener:allow-default-urls");

  std::vector<std::string> granted;
  resolve(tables.manifests, "core:default", 0, granted);
  for (auto& command : granted) {
    tables.allowed.push_back({std::move(command), {Grant{true, std::string(kMainWindow), std::nullopt}}});
  }
  return tables;
}

}  // namespace lurdek::config

/*
 * Checks the shell permission tables and the call decisions made from them. Helpers look up a
 * manifest by name and collect the commands its permissions allow, either in total or only through
 * its default set. The table tests pin the counts for each manifest. They require the allow grants
 * to be exactly the core groups' default sets, for local pages in the main window. They also check
 * the naming rules linking commands and permission identifiers. The decision tests run local and
 * remote calls, window labels and commands through decide_call, and show a deny entry outranking a
 * grant.
 */
#include "lurdek/config/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace lurdek::config {
namespace {

const Manifest* manifest(const PermissionTables& tables, std::string_view name) {
  for (const auto& m : tables.manifests) {
    if (m.name == name) return &m;
  }
  // Callers that dereference the result without ASSERT_NE rely on the name being present.
  return nullptr;
}

std::set<std::string> allowed_commands_of(const Manifest& m) {
  std::set<std::string> commands;
  // The union of the allow lists across all of the manifest's permissions; the set keeps each
  // command once.
  for (const auto& p : m.permissions) commands.insert(p.allow_commands.begin(), p.allow_commands.end());
  return commands;
}

// The nine core groups whose default sets are granted.
const std::vector<std::string> kCoreGroups = {"app",       "event", "image",   "menu",  "path",
                                              "resources", "tray",  "webview", "window"};
// The four facility manifests, none of whose commands may be granted.
const std::vector<std::string> kFacilities = {"autostart", "deep-link", "opener", "window-state"};

// The commands that a manifest's default set allows (its own allow permissions only).
std::set<std::string> default_commands_of(const Manifest& m) {
  std::set<std::string> commands;
  for (const auto& member : m.default_set) {
    for (const auto& p : m.permissions) {
      // Only default-set members that name this manifest's own permissions count. So the core
      // umbrella, whose default set names other manifests' sets, yields nothing.
      if (p.identifier == member) commands.insert(p.allow_commands.begin(), p.allow_commands.end());
    }
  }
  return commands;
}

TEST(PermissionTables, HoldTheShellsManifestsInFull) {
  const PermissionTables tables = shell_permission_tables();
  struct Row {
    std::string name;
    std::size_t permissions, commands, defaults;
  };
  // Permissions are one allow and one deny per command; the opener adds its one scope permission.
  const Row rows[] = {
      {"core", 0, 0, 0},      {"app", 32, 16, 8},        {"event", 8, 4, 4},     {"image", 10, 5, 5},
      {"menu", 44, 22, 22},   {"path", 16, 8, 8},        {"resources", 2, 1, 1}, {"tray", 24, 12, 12},
      {"webview", 36, 18, 4}, {"window", 158, 79, 28},   {"autostart", 6, 3, 3}, {"deep-link", 8, 4, 1},
      {"opener", 7, 3, 2},    {"window-state", 6, 3, 3},
  };
  // Rows follow the manifest order: the umbrella, the nine core groups, then the four facilities.
  // Opener's 7 permissions are 3 commands times two plus its one scope permission.
  ASSERT_EQ(tables.manifests.size(), 14u);
  std::size_t permissions = 0;
  for (std::size_t i = 0; i < tables.manifests.size(); ++i) {
    const Manifest& m = tables.manifests[i];
    permissions += m.permissions.size();
    ASSERT_EQ(m.name, rows[i].name);
    EXPECT_EQ(m.permissions.size(), rows[i].permissions) << m.name;
    EXPECT_EQ(allowed_commands_of(m).size(), rows[i].commands) << m.name;
    EXPECT_EQ(default_commands_of(m).size(), rows[i].defaults) << m.name;
  }
  // The permission column sums to 357: 0+32+8+10+44+16+2+24+36+158 = 330 for the umbrella and core
  // groups, plus 6+8+7+6 = 27 for the facilities.
  EXPECT_EQ(permissions, 357u);
  // Equal to the defaults column of the nine core groups, 8+4+5+22+8+1+12+4+28 = 92, with one
  // allow entry per granted command.
  EXPECT_EQ(tables.allowed.size(), 92u);
}

TEST(PermissionTables, GrantExactlyTheCoreDefaultSetsToTheMainWindowsLocalPages) {
  const PermissionTables tables = shell_permission_tables();
  std::set<std::string> core_defaults;
  for (const auto& group : kCoreGroups) {
    const Manifest* m = manifest(tables, group);
    ASSERT_NE(m, nullptr) << group;
    const auto commands = default_commands_of(*m);
    core_defaults.insert(commands.begin(), commands.end());
  }
  std::set<std::string> granted;
  for (const auto& entry : tables.allowed) {
    // Each command has exactly one entry with one grant: local, main window only, and no webview
    // restriction.
    EXPECT_TRUE(granted.insert(entry.command).second) << "granted twice: " << entry.command;
    ASSERT_EQ(entry.grants.size(), 1u) << entry.command;
    EXPECT_TRUE(entry.grants[0].local);
    EXPECT_EQ(entry.grants[0].window_pattern, "main");
    EXPECT_FALSE(entry.grants[0].webview.has_value());
  }
  // The granted commands must equal the union of the core defaults, with nothing added or left
  // out.
  EXPECT_EQ(granted, core_defaults);
  for (const auto& facility : kFacilities) {
    // Facility commands stay ungranted, even those in their manifests' default sets.
    for (const auto& command : allowed_commands_of(*manifest(tables, facility))) {
      EXPECT_EQ(granted.count(command), 0u) << command;
    }
  }
  EXPECT_TRUE(tables.denied.empty());
  EXPECT_TRUE(tables.scopes.empty());
}

TEST(PermissionTables, RemotePagesReachNothing) {
  const PermissionTables tables = shell_permission_tables();
  // Five names outside every manifest, including program commands and the empty name.
  std::set<std::string> commands = {"connect", "check_address", "resume", "nope", ""};
  for (const auto& m : tables.manifests) {
    const auto own = allowed_commands_of(m);
    commands.insert(own.begin(), own.end());
  }
  // The manifests allow 178 distinct commands (165 core plus 13 facility), and none of the five
  // extras collides with them.
  ASSERT_EQ(commands.size(), 178u + 5u);
  for (const auto& command : commands) {
    // The main window, another label and an empty label: a remote call is refused in all three.
    for (const std::string_view window : {"main", "ansicht-1", ""}) {
      EXPECT_EQ(decide_call(tables, command, CallContext{false, window}), CallDecision::NotAllowed)
          << window << " " << command;
    }
  }
}

TEST(PermissionTables, EveryCommandHasOneAllowAndOneDenyAndDefaultsNameRealPermissions) {
  const PermissionTables tables = shell_permission_tables();
  const Manifest* umbrella = manifest(tables, "core");
  ASSERT_NE(umbrella, nullptr);
  EXPECT_TRUE(umbrella->permissions.empty());
  std::vector<std::string> core_defaults;
  // The umbrella's default set names each core group's default set, in kCoreGroups order.
  for (const auto& group : kCoreGroups) core_defaults.push_back(group + ":default");
  EXPECT_EQ(umbrella->default_set, core_defaults);
  for (const auto& m : tables.manifests) {
    std::set<std::string> ids;
    for (const auto& p : m.permissions) {
      EXPECT_TRUE(ids.insert(p.identifier).second) << p.identifier;
      // Each identifier starts with its manifest's name and a colon.
      EXPECT_EQ(p.identifier.rfind(m.name + ":", 0), 0u) << p.identifier;
    }
    for (const auto& command : allowed_commands_of(m)) {
      // For "window.is_visible" the suffix becomes "is-visible", so "window:allow-is-visible" and
      // "window:deny-is-visible" must both exist.
      std::string suffix = command.substr(command.find('.') + 1);
      std::replace(suffix.begin(), suffix.end(), '_', '-');
      EXPECT_TRUE(ids.count(m.name + ":allow-" + suffix)) << command;
      EXPECT_TRUE(ids.count(m.name + ":deny-" + suffix)) << command;
      // The part before the first dot names the owning manifest.
      EXPECT_EQ(command.substr(0, command.find('.')), m.name) << command;
    }
    // The umbrella's default members point into other manifests, so they are not looked up among
    // its own identifiers.
    if (&m == umbrella) continue;
    for (const auto& member : m.default_set) EXPECT_TRUE(ids.count(member)) << m.name << " " << member;
  }
  const Manifest* opener = manifest(tables, "opener");
  ASSERT_NE(opener, nullptr);
  const auto scope =
      std::find_if(opener->permissions.begin(), opener->permissions.end(),
                   [](const Permission& p) { return p.identifier == "opener:allow-default-urls"; });
  ASSERT_NE(scope, opener->permissions.end());
  // The only scope permission: the URL patterns the opener may open.
  EXPECT_EQ(scope->scope_allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_EQ(manifest(tables, "deep-link")->default_set,
            std::vector<std::string>{"deep-link:allow-get-current"});
}

TEST(PermissionTables, DecidesEveryCall) {
  const PermissionTables tables = shell_permission_tables();
  using D = CallDecision;
  struct Row {
    bool local;
    std::string_view window;
    std::string_view command;
    CallDecision expected;
  };
  // Remote calls are always refused. Local calls to names that no manifest lists, such as
  // "connect", "nope" or the differently cased "Window.is_visible", go to the program from any
  // window. Shell commands need a grant, and only core default commands in "main" have one.
  const Row rows[] = {
      {true, "main", "connect", D::ToProgram},
      {true, "main", "window.is_visible", D::RunShellCommand},
      {true, "main", "opener.open_url", D::NotAllowed},
      {true, "main", "nope", D::ToProgram},
      {true, "ansicht-1", "connect", D::ToProgram},
      {true, "ansicht-1", "window.is_visible", D::NotAllowed},
      {true, "ansicht-1", "opener.open_url", D::NotAllowed},
      {true, "ansicht-1", "nope", D::ToProgram},
      {false, "main", "connect", D::NotAllowed},
      {false, "main", "window.is_visible", D::NotAllowed},
      {false, "main", "opener.open_url", D::NotAllowed},
      {false, "main", "nope", D::NotAllowed},
      {false, "ansicht-1", "connect", D::NotAllowed},
      {false, "ansicht-1", "window.is_visible", D::NotAllowed},
      {false, "ansicht-1", "opener.open_url", D::NotAllowed},
      {false, "ansicht-1", "nope", D::NotAllowed},
      // Labels are compared whole and exactly.
      {true, "Main", "window.is_visible", D::NotAllowed},
      {true, "main ", "window.is_visible", D::NotAllowed},
      {true, "mainx", "window.is_visible", D::NotAllowed},
      {true, "", "window.is_visible", D::NotAllowed},
      {true, "main", "Window.is_visible", D::ToProgram},
      {true, "main", "autostart.enable", D::NotAllowed},
      {true, "main", "deep-link.get_current", D::NotAllowed},
      {true, "main", "window-state.filename", D::NotAllowed},
      {true, "main", "app.version", D::RunShellCommand},
      // granted whether or not this shell implements them; outside the default sets: refused
      {true, "main", "menu.new", D::RunShellCommand},
      {true, "main", "tray.set_tooltip", D::RunShellCommand},
      {true, "main", "image.size", D::RunShellCommand},
      {true, "main", "resources.close", D::RunShellCommand},
      {true, "main", "window.internal_toggle_maximize", D::RunShellCommand},
      {true, "main", "webview.internal_toggle_devtools", D::RunShellCommand},
      {true, "main", "window.set_title", D::NotAllowed},
      {true, "main", "window.close", D::NotAllowed},
      {true, "main", "webview.create_webview_window", D::NotAllowed},
      {true, "main", "app.exit", D::NotAllowed},
      {true, "main", "deep-link.register", D::NotAllowed},
      {true, "main", "opener.open_path", D::NotAllowed},
      {true, "ansicht-1", "menu.new", D::NotAllowed},
  };
  for (const auto& row : rows) {
    const CallContext call{row.local, row.window};
    EXPECT_EQ(decide_call(tables, row.command, call), row.expected)
        << (row.local ? "local " : "remote ") << row.window << " " << row.command;
  }
}

TEST(PermissionTables, DenyOutranksAGrant) {
  PermissionTables tables = shell_permission_tables();
  // A denial with pattern "ma*" covers "main". It is checked before the allow table, so the
  // otherwise granted command is refused.
  tables.denied.push_back({"window.is_visible", {Grant{true, "ma*", std::nullopt}}});
  const CallContext main_window{true, "main"};
  EXPECT_EQ(decide_call(tables, "window.is_visible", main_window), CallDecision::NotAllowed);
  // Denial applies per command: another granted command in the same window still runs.
  EXPECT_EQ(decide_call(tables, "window.title", main_window), CallDecision::RunShellCommand);
}

TEST(PermissionTables, RefusalTexts) {
  EXPECT_EQ(not_allowed_error("connect"), "command connect not allowed");
  EXPECT_EQ(not_found_error("nope"), "command nope not found");
  EXPECT_EQ(argument_error("check_address", "input"),
            "invalid args `input` for command `check_address`: missing or not a string");
}

}  // namespace
}  // namespace lurdek::config

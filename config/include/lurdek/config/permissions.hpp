#pragma once
// Which commands page scripts may call: the shell's manifests, the grants and the decision.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lurdek::config {

struct Permission {
  std::string identifier;  // "<manifest>:allow-<command>" or "<manifest>:deny-<command>"
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::vector<std::string> scope_allow;  // URL patterns, for scope permissions only
};

struct Manifest {
  std::string name;  // "core", "app", "event", "path", "window", "webview", "autostart", ...
  std::vector<Permission> permissions;
  std::vector<std::string> default_set;  // permission identifiers (or other manifests' "<name>:default")
};

struct Grant {
  bool local = true;                   // local pages only; remote origins none
  std::string window_pattern;          // "main"
  std::optional<std::string> webview;  // no web-view pattern
};

struct CommandGrants {
  std::string command;
  std::vector<Grant> grants;
};

struct PermissionTables {
  std::vector<Manifest> manifests;
  std::vector<CommandGrants> allowed;
  std::vector<CommandGrants> denied;
  std::vector<std::string> scopes;
};

struct CallContext {
  bool local = false;             // the calling document was served from the local page address
  std::string_view window_label;  // label of the calling page's window
};

enum class CallDecision {
  RunShellCommand,  // a granted command of the shell or a facility
  ToProgram,        // a local call of a command the shell does not offer: the program's dispatcher decides
  NotAllowed,       // refused; answered with not_allowed_error(command)
};

// The program's tables: the shell's and its facilities' manifests, the core default set granted to
// local pages in the window "main", nothing denied, no scopes.
PermissionTables shell_permission_tables();

// A command that a manifest names runs when a grant of `allowed` matches the call and no entry of `denied`
// does; a local call of any other command goes to the program; everything else is NotAllowed. A grant
// matches a local call only when grant.local (grants name no remote origins), and its window pattern must
// match the window label as a glob.
CallDecision decide_call(const PermissionTables& tables, std::string_view command, const CallContext& call);

// True when a manifest names the command (the shell offers it).
bool is_shell_command(const PermissionTables& tables, std::string_view command);

// The shell's own refusal texts:
//   not_allowed_error("x")      -> "command x not allowed"
//   not_found_error("x")        -> "command x not found"
//   argument_error("x", "path") -> "invalid args `path` for command `x`: missing or not a string"
std::string not_allowed_error(std::string_view command);
std::string not_found_error(std::string_view command);
std::string argument_error(std::string_view command, std::string_view key);

}  // namespace lurdek::config

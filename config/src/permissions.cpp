/*
 * Decides what a page's command call may do, using allow and deny grant tables and the commands
 * named by the shell manifests. decide_call checks denials first. It then treats the command as a
 * shell command if any manifest permission lists it, and such commands need a matching allow
 * grant. Any other command goes to the program's own dispatcher, and only for local calls. A grant
 * matches when both it and the call are local and its window pattern globs the whole window label.
 */
#include "lurdek/config/permissions.hpp"

#include <algorithm>

#include "glob.hpp"

namespace lurdek::config {
namespace {

bool grant_matches(const Grant& grant, const CallContext& call) {
  // Grants carry no remote origins, so only a local grant can match, and only a local call.
  if (!grant.local || !call.local) return false;
  // An invalid pattern matches nothing, so a malformed grant admits no call.
  return glob_matches(grant.window_pattern, call.window_label);
}

bool any_match(const std::vector<CommandGrants>& table, std::string_view command, const CallContext& call) {
  // Several entries may name the same command; one matching grant among any of them is enough.
  for (const auto& entry : table) {
    if (entry.command != command) continue;
    if (std::any_of(entry.grants.begin(), entry.grants.end(),
                    [&](const Grant& grant) { return grant_matches(grant, call); })) {
      return true;
    }
  }
  return false;
}

bool names(const std::vector<std::string>& list, std::string_view command) {
  return std::find(list.begin(), list.end(), command) != list.end();
}

}  // namespace

bool is_shell_command(const PermissionTables& tables, std::string_view command) {
  for (const auto& manifest : tables.manifests) {
    for (const auto& permission : manifest.permissions) {
      // A command named only in a deny list is still a shell command. It then needs an allow grant
      // and cannot fall through to the program.
      if (names(permission.allow_commands, command) || names(permission.deny_commands, command)) return true;
    }
  }
  return false;
}

CallDecision decide_call(const PermissionTables& tables, std::string_view command, const CallContext& call) {
  // Denial is checked before anything else, so a matching deny beats any allow grant.
  if (any_match(tables.denied, command, call)) return CallDecision::NotAllowed;
  if (is_shell_command(tables, command)) {
    return any_match(tables.allowed, command, call) ? CallDecision::RunShellCommand
                                                    : CallDecision::NotAllowed;
  }
  // The program's own commands carry no permission: local pages reach its dispatcher, remote ones nothing.
  return call.local ? CallDecision::ToProgram : CallDecision::NotAllowed;
}

std::string not_allowed_error(std::string_view command) {
  return "command " + std::string(command) + " not allowed";
}

std::string not_found_error(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string argument_error(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: missing or not a string";
}

}  // namespace lurdek::config

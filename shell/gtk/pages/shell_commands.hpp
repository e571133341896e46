#pragma once
// The shell's own commands that page scripts may call once the permission tables grant them.

#include "lurdek/shell/command.hpp"

namespace lurdek::shell::gtk {

class PageHost;
// Answers the request (on a worker); a command the shell does not have is "not found".
void run_shell_command(PageHost& app, const CommandRequest& request);

}  // namespace lurdek::shell::gtk

#pragma once
// The program's reactions to run events and to a second start of the program.

#include <string>
#include <vector>

#include "lurdek/shell/app.hpp"

namespace lurdek::app {

void handle_run_event(shell::AppHandle& app, shell::RunEvent event);

// The second start's arguments and working directory are deliberately not used.
void on_second_instance(shell::AppHandle& app, std::vector<std::string> args, std::string cwd);

}  // namespace lurdek::app

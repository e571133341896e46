#pragma once
// The program's start: the command line, the shell's set-up, the configuration, the build and the run.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config_thread.hpp"
#include "lurdek/config/app_context.hpp"
#include "lurdek/shell/app.hpp"

namespace lurdek::app {

inline constexpr int fatal_exit_status = 101;

// Receives each line of a fatal report; the program's sink is standard error, never the log.
using ErrorSink = std::function<void(std::string_view line)>;
void report_to_stderr(std::string_view line);

// True at the first argument that is exactly "--autostart" (the program's path included).
bool started_at_login(const std::vector<std::string>& args);

// What start-up takes from the system; tests replace them to reach the failure paths.
struct StartupSystem {
  std::function<Expected<config::AppContext>()> make_context = [] {
    return config::build_app_context(config::program_assets());
  };
  ThreadCreate create_thread = pthread_create;
};

// Everything main does; gives the process's exit status (a second start may end the process itself).
int run_program(const std::vector<std::string>& args, shell::Backend& backend, const ErrorSink& report,
                const StartupSystem& system = {});

}  // namespace lurdek::app

/*
 * Runs the whole start-up in a fixed order. It reads the autostart flag and sets up the builder:
 * facilities, shared states, menu, command dispatch and the setup step, which the shell runs
 * later. It then builds the configuration on its own thread and builds the shell from it. Finally
 * it runs the event loop, whose result becomes the exit status. A failure in the configuration or
 * the build goes to the error sink and gives `fatal_exit_status`.
 */
#include "startup.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app_menu.hpp"
#include "commands.hpp"
#include "lurdek/shell/common/start_trace.hpp"
#include "run_events.hpp"
#include "setup_step.hpp"
#include "shared_state.hpp"

namespace lurdek::app {
namespace {

constexpr std::string_view kAutostartArgument = "--autostart";

void register_facilities(shell::Builder& builder) {
  builder.facility(shell::SingleInstanceFacility{on_second_instance})
      .facility(shell::LinkDeliveryFacility{})
      .facility(shell::OpenerFacility{})
      .facility(shell::AutostartFacility{{std::string(kAutostartArgument)}})
      .facility(shell::WindowGeometryFacility{".window-state.json"});
}

// The configuration is built on a thread of its own; empty after a reported failure.
std::optional<config::AppContext> build_context_on_thread(const StartupSystem& system,
                                                          const ErrorSink& report) {
  // Stays empty if the thread never ran its body.
  std::optional<Expected<config::AppContext>> result;
  const Status started = run_on_own_thread(
      [&] {
        result.emplace(system.make_context());
        // A failed make_context is reported here, on the configuration thread, and again after the
        // thread with the general message.
        if (!*result) report("configuration thread failed: " + result->error());
      },
      config_thread_stack_size, system.create_thread);
  // The thread could not be started, so make_context never ran.
  if (!started) {
    report(started.error());
    return std::nullopt;
  }
  // Covers both a body that never stored a result and a stored error.
  if (!result || !*result) {
    report("error while running the generated application configuration: " +
           (result ? result->error() : std::string("the configuration thread ended without a result")));
    return std::nullopt;
  }
  return std::move(*result).value();
}

}  // namespace

void report_to_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool started_at_login(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == kAutostartArgument) return true;
  }
  return false;
}

int run_program(const std::vector<std::string>& args, shell::Backend& backend, const ErrorSink& report,
                const StartupSystem& system) {
  const bool autostart = started_at_login(args);

  shell::Builder builder(backend);
  register_facilities(builder);
  manage_shared_states(builder);
  // Menu building and menu events are only registered here; they run inside the shell once it is
  // running.
  builder.menu(build_app_menu).on_menu_event(on_app_menu_event);
  builder.invoke_handler([](shell::AppHandle& app, shell::CommandRequest request) {
    return dispatch_command(app, std::move(request));
  });

  // The shell reports a failed setup step ("Failed to setup app: …") and ends the loop with status 101.
  builder.setup([autostart](shell::AppHandle& app) { return setup_app(autostart, app); });

  // The builder is fully configured before the context exists, and both are needed by build.
  std::optional<config::AppContext> context = build_context_on_thread(system, report);
  if (!context) return fatal_exit_status;
  shell::common::trace_start_phase("configuration built");

  auto built = builder.build(std::move(*context));
  if (!built) {
    report("Lurdek AI konnte nicht gestartet werden: " + built.error());
    return fatal_exit_status;
  }
  shell::common::trace_start_phase("shell built");
  // The value returned by the run loop becomes the process's exit status.
  return (*built)->run(handle_run_event);
}

}  // namespace lurdek::app

/*
 * Turns run events into log lines. A click on the dock symbol and a second start of the program
 * both bring the main window to the front. The other event kinds are ignored, so an exit request
 * passes unchanged.
 */
#include "run_events.hpp"

#include "log.hpp"
#include "window_actions.hpp"

namespace lurdek::app {

void handle_run_event(shell::AppHandle& app, shell::RunEvent event) {
  switch (event.kind) {
    case shell::RunEventKind::Ready:
      write_log("Programm bereit");
      break;
    case shell::RunEventKind::Reopen:
      write_log("Dock-Symbol angeklickt");
      bring_main_window_to_front(app);
      break;
    case shell::RunEventKind::Exit:
      write_log("Programm beendet");
      break;
    default:
      break;  // a request to exit is never refused
  }
}

void on_second_instance(shell::AppHandle& app, std::vector<std::string> /*args*/, std::string /*cwd*/) {
  bring_main_window_to_front(app);
}

}  // namespace lurdek::app

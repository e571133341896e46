// The program's entry: the GTK backend and the process's command line, handed to the start-up.
#include "lurdek/shell/common/start_trace.hpp"
#include "lurdek/shell/gtk/backend.hpp"
#include "standard_streams.hpp"
#include "startup.hpp"

int main(int argc, char** argv) {
  lurdek::shell::common::trace_start_phase("windowed program");
  lurdek::app::open_missing_standard_streams();
  auto backend = lurdek::shell::gtk::make_gtk_backend();
  return lurdek::app::run_program({argv, argv + argc}, *backend, lurdek::app::report_to_stderr);
}

// The program's entry: the GTK backend and the process's command line, handed to the start-up.
#include <malloc.h>

#include "lurdek/shell/common/start_trace.hpp"
#include "lurdek/shell/gtk/backend.hpp"
#include "standard_streams.hpp"
#include "startup.hpp"

int main(int argc, char** argv) {
  // One malloc arena for all threads: the program's threads (its workers, the engine's and the GL
  // driver's) mostly idle, and an arena each keeps its own freed memory resident.
  mallopt(M_ARENA_MAX, 1);
  lurdek::shell::common::trace_start_phase("windowed program");
  lurdek::app::open_missing_standard_streams();
  auto backend = lurdek::shell::gtk::make_gtk_backend();
  return lurdek::app::run_program({argv, argv + argc}, *backend, lurdek::app::report_to_stderr);
}

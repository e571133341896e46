#pragma once
// Later starts of the GUI test binary that a test runs as separate processes.

namespace lurdek::shell::gtk::testing {

// "second-start": a start that must hand over to the running instance and end with status 0.
// "geometry-restore": builds "main" hidden and prints what the window's queries answer, as JSON.
int run_role(const char* role, int argc, char** argv);

}  // namespace lurdek::shell::gtk::testing

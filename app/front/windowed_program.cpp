/*
 * Finds the windowed program beside the running front binary and replaces this process with it.
 * start_windowed_program reads the front's own path from /proc/self/exe and derives the target
 * with windowed_program_for. It records the front's path in an environment variable and then calls
 * execv. Each failure on that path is printed to standard error by report_failed_start, which
 * returns its exit status.
 */
#include "windowed_program.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "lurdek/shell/common/paths.hpp"
#include "startup.hpp"

namespace lurdek::app::front {
namespace fs = std::filesystem;

namespace {

int report_failed_start(const std::string& reason) {
  std::fprintf(stderr, "Lurdek AI konnte nicht gestartet werden: %s\n", reason.c_str());
  return fatal_exit_status;
}

}  // namespace

fs::path windowed_program_for(const fs::path& front) {
  return (front.parent_path() / LURDEK_WINDOWED_PROGRAM_FROM_FRONT).lexically_normal();
}

int start_windowed_program(char** argv) {
  std::error_code ec;
  const fs::path front = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return report_failed_start("cannot find the program's own file: " + ec.message());
  const fs::path program = windowed_program_for(front);
  if (::setenv(shell::common::front_binary_variable, front.c_str(), 1) != 0) {
    return report_failed_start(std::error_code(errno, std::generic_category()).message());
  }
  ::execv(program.c_str(), argv);
  // execv returns only when it failed, so errno still holds the reason here.
  return report_failed_start(program.string() + ": " +
                             std::error_code(errno, std::generic_category()).message());
}

}  // namespace lurdek::app::front

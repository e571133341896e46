#pragma once
// The start's steps on standard error when LURDEK_START_TRACE is set, for the benchmark that lines
// them up with its own clock: "Startphase <monotonic ms> <pid> <step>". Header only, so that the front,
// the windowed program and the web process extension share it without a library.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lurdek::shell::common {

inline constexpr const char* start_trace_variable = "LURDEK_START_TRACE";

inline bool start_trace_on() {
  static const bool on = std::getenv(start_trace_variable) != nullptr;
  return on;
}

// One line in a single write, so that the lines of the program's processes never mix.
inline void trace_start_phase(std::string_view step) {
  if (!start_trace_on()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[160];
  const int length = std::snprintf(line, sizeof line, "Startphase %lld.%03ld %d %.*s\n",
                                   static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000,
                                   (now.tv_nsec / 1000) % 1000, static_cast<int>(getpid()),
                                   static_cast<int>(step.size()), step.data());
  if (length > 0)
    (void)!::write(STDERR_FILENO, line,
                   static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
}

}  // namespace lurdek::shell::common

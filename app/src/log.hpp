#pragma once
// The program's log: one line per message to standard error and, once known, to "programm.log".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lurdek/shell/app.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::app {

// Writes "{seconds since 1970} {message}\n"; callable from any thread, never fails.
void write_log(std::string_view message);

// Finds the logs folder, drops an oversized old file and records the file for every later line.
void prepare_log_file(shell::AppHandle& app);

// The URL's serialisation without query, fragment, user name and password, so no token reaches the
// log; at most max_logged_url_size bytes, a longer one cut and ending in the cut mark.
std::string loggable_url(const url::Url& url);

// The log file once prepare_log_file has recorded one.
std::optional<std::filesystem::path> log_path();

// The line as written for a message at the given time (0 seconds before 1970).
std::string log_line(std::string_view message, std::chrono::system_clock::time_point now);

// Steps of prepare_log_file below the path resolver: creates the folder, removes a file larger
// than the limit, and gives the file's path; none when the folder cannot be created or what is at
// the path is no regular file (standard error says so once).
std::optional<std::filesystem::path> prepare_log_file_in(const std::filesystem::path& folder);

// A descriptor for appending (-1 when none), and whether what is at the path is no regular file
// (a FIFO, folder, socket or device), which is never written.
struct LogFileOpen {
  int fd = -1;
  bool not_regular = false;
};
// Opens the file for appending without ever blocking, created when missing if asked.
LogFileOpen open_log_file(const std::filesystem::path& path, bool create);

// Appends one line to the file; a file that the line would take past max_log_file_size is first
// moved to the previous file beside it (replacing an older one), so the line begins a new one.
// What is no regular file gets no line; standard error says so once per run.
void append_to_log_file(const std::filesystem::path& path, std::string_view line);

inline constexpr std::uintmax_t max_log_file_size = 1'000'000;
inline constexpr std::size_t max_logged_url_size = 2048;
inline constexpr std::string_view logged_url_cut_mark = "…";
inline constexpr std::string_view log_file_name = "programm.log";
inline constexpr std::string_view previous_log_file_suffix = ".1";  // "programm.log.1"

}  // namespace lurdek::app

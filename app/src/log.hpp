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
// than the limit, and gives the file's path; none when the folder cannot be created.
std::optional<std::filesystem::path> prepare_log_file_in(const std::filesystem::path& folder);

// Appends one line to the file; a file that the line would take past max_log_file_size is
// removed first, so the line begins a new one.
void append_to_log_file(const std::filesystem::path& path, std::string_view line);

inline constexpr std::uintmax_t max_log_file_size = 1'000'000;
inline constexpr std::size_t max_logged_url_size = 2048;
inline constexpr std::string_view logged_url_cut_mark = "…";
inline constexpr std::string_view log_file_name = "programm.log";

}  // namespace lurdek::app

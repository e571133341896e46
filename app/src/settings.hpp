#pragma once
// The one setting the program keeps: the Stavrik's address in "einstellungen.json".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lurdek/expected.hpp"
#include "lurdek/shell/app.hpp"

namespace lurdek::app {

inline constexpr std::string_view settings_file_name = "einstellungen.json";
inline constexpr std::string_view settings_temp_file_name = "einstellungen.json.neu";
inline constexpr std::size_t settings_read_limit = 64 * 1024;  // bytes; a larger file is not read
inline constexpr std::string_view settings_save_error = "Die Einstellung konnte nicht gespeichert werden.";

// "einstellungen.json" in the application-support folder; none when that cannot be resolved.
std::optional<std::filesystem::path> settings_path(shell::AppHandle& app);

// The file's text for the record: three lines, the value a JSON string or null, no final line feed.
// None when the address cannot be written as JSON (it is not UTF-8).
std::optional<std::string> settings_text(const std::optional<std::string>& stavrik);

// Writes the record through the temporary file, which is flushed to disk and then renamed over it.
Status save_settings(shell::AppHandle& app, std::optional<std::string> stavrik);
Status save_settings_at(const std::filesystem::path& file, const std::optional<std::string>& stavrik);

// The stored address exactly as the file holds it; none for every problem.
std::optional<std::string> load_settings(shell::AppHandle& app);
std::optional<std::string> load_settings_at(const std::filesystem::path& file);

// The strict reader of the file's content.
std::optional<std::string> read_stored_address(std::string_view content);

}  // namespace lurdek::app

#pragma once
// The program's folders after the XDG base directory rules; failures as values.

#include <filesystem>
#include <string_view>

#include "lurdek/expected.hpp"

namespace lurdek::shell::common {

// Set by the program's small front binary to its own path when it starts the windowed program, so that
// what the desktop starts (the autostart entry) stays the front.
inline constexpr const char* front_binary_variable = "LURDEK_AI_FRONT";

// The program's file as the user starts it: the front named by front_binary_variable (when absolute),
// else this process's own file.
Expected<std::filesystem::path> program_binary();

// $HOME when set and absolute, else the user database's home of the effective user.
Expected<std::filesystem::path> home_dir();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
Expected<std::filesystem::path> xdg_config_home();
// $XDG_STATE_HOME when absolute, else ~/.local/state.
Expected<std::filesystem::path> xdg_state_home();

// <config home>/<bundle id>: settings and window geometry. Not created here.
Expected<std::filesystem::path> app_config_dir(std::string_view bundle_identifier);
// <state home>/<bundle id>: the log. Not created here.
Expected<std::filesystem::path> app_log_dir(std::string_view bundle_identifier);
// ~/Downloads: the download folder when the desktop names none.
Expected<std::filesystem::path> fallback_download_dir();
// $XDG_RUNTIME_DIR/<bundle id> (when XDG_RUNTIME_DIR is absolute), else /tmp/<bundle id>-<uid>;
// created with mode 0700 and refused unless it is a real folder of the effective user with that mode.
Expected<std::filesystem::path> runtime_dir(std::string_view bundle_identifier);

// Creates `dir` and every missing folder above it with mode 0700 (folders that exist stay as they
// are), as the XDG base directory rules ask; fails unless `dir` is a folder afterwards.
Status create_private_folders(const std::filesystem::path& dir);

// Writes `contents` to `target` through a temporary file in the same folder that is then renamed
// over it, so readers see the old or the new file, never a part; creates the folder (0700).
Status write_file_atomically(const std::filesystem::path& target, std::string_view contents);

}  // namespace lurdek::shell::common

/*
 * Keeps the program's XDG autostart entry: it builds the entry text with an Exec line quoted and
 * escaped for desktop entries, and enable() writes it through write_file_atomically. is_enabled()
 * reads the file back and looks only for Hidden=true in the [Desktop Entry] group. disable()
 * removes the file.
 */
#include "lurdek/shell/common/autostart.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "lurdek/shell/common/paths.hpp"

namespace lurdek::shell::common {
namespace fs = std::filesystem;

namespace {

// An argument containing any of these, or an empty argument, is put in double quotes.
constexpr std::string_view reserved_characters = " \t\n\"'\\><~|&;$*?#()`";

// The escapes every string value of a desktop entry gets.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Trailing '\r' is dropped too, so an entry saved with CRLF line ends still compares equal.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

// Quoting comes first and the string-value escape second, since a reader undoes the string escapes
// before the Exec quoting. Example: a\b contains a backslash, so it is quoted and the backslash
// escaped to "a\\b", then doubled again to "a\\\\b"; 50% gives 50%% without quotes.
std::string quote_exec_argument(std::string_view argument) {
  std::string exec;
  const bool needs_quotes =
      argument.empty() || argument.find_first_of(reserved_characters) != std::string_view::npos;
  if (needs_quotes) exec += '"';
  for (char c : argument) {
    if (c == '%') {
      exec += "%%";  // a literal percent sign, not a field code
    } else if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      exec += '\\';
      exec += c;
    } else {
      exec += c;
    }
  }
  if (needs_quotes) exec += '"';
  return escape_string_value(exec);
}

std::string autostart_entry_text(std::string_view name, const fs::path& executable,
                                 const std::vector<std::string>& args) {
  // The executable is quoted like any argument, so a path with spaces stays one word.
  std::string exec = quote_exec_argument(executable.native());
  for (const auto& arg : args) exec += " " + quote_exec_argument(arg);
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=" + escape_string_value(name) + "\n";
  text += "Exec=" + exec + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

Autostart::Autostart(fs::path entry_file, std::string name, fs::path executable,
                     std::vector<std::string> args)
    : entry_file_(std::move(entry_file)),
      name_(std::move(name)),
      executable_(std::move(executable)),
      args_(std::move(args)) {}

// Fails when the config home or the program's file cannot be found; no file is touched here.
Expected<Autostart> Autostart::for_this_program(std::string_view bundle_identifier, std::string name,
                                                std::vector<std::string> args) {
  auto config_home = xdg_config_home();
  if (!config_home) return unexpected(config_home.error());
  auto executable = program_binary();
  if (!executable) return unexpected(executable.error());
  fs::path entry = *config_home / "autostart" / (std::string(bundle_identifier) + ".desktop");
  return Autostart(std::move(entry), std::move(name), std::move(*executable), std::move(args));
}

Expected<bool> Autostart::is_enabled() const {
  std::error_code ec;
  // The error_code form turns a failing check, e.g. a folder without permission, into an error
  // value instead of an exception.
  const bool exists = fs::exists(entry_file_, ec);
  if (ec) return unexpected("cannot read " + entry_file_.string() + ": " + ec.message());
  if (!exists) return false;
  std::ifstream in(entry_file_);
  if (!in) return unexpected("cannot read " + entry_file_.string());
  // Hidden=true in the main group means "deleted" to the desktop, whatever else the entry says.
  std::string line;
  bool in_main_group = false;
  while (std::getline(in, line)) {
    const std::string_view text = trim(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[') {
      // Any other group header ends the main group, so a Hidden key there is ignored.
      in_main_group = text == "[Desktop Entry]";
      continue;
    }
    const auto equals = text.find('=');
    if (!in_main_group || equals == std::string_view::npos) continue;
    // Only the exact value true counts; "True" or "1" leave the entry enabled.
    if (trim(text.substr(0, equals)) == "Hidden" && trim(text.substr(equals + 1)) == "true") return false;
  }
  // An existing file without Hidden=true counts as enabled, whatever else it holds.
  return true;
}

Status Autostart::enable() const {
  return write_file_atomically(entry_file_, autostart_entry_text(name_, executable_, args_));
}

Status Autostart::disable() const {
  std::error_code ec;
  // A missing file makes remove return false without setting ec, so disabling an absent entry
  // succeeds.
  fs::remove(entry_file_, ec);
  if (ec) return unexpected("cannot remove " + entry_file_.string() + ": " + ec.message());
  return {};
}

}  // namespace lurdek::shell::common

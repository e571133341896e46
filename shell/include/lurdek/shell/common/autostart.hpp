#pragma once
// Start at login: the XDG autostart entry of the program.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lurdek/expected.hpp"

namespace lurdek::shell::common {

// One Exec argument quoted as the desktop entry rules want it (quotes only when needed, "%" as "%%",
// backslashes doubled for the string-value escapes).
std::string quote_exec_argument(std::string_view argument);
// The whole entry: Exec is the executable followed by the arguments.
std::string autostart_entry_text(std::string_view name, const std::filesystem::path& executable,
                                 const std::vector<std::string>& args);

class Autostart {
 public:
  Autostart(std::filesystem::path entry_file, std::string name, std::filesystem::path executable,
            std::vector<std::string> args);
  // $XDG_CONFIG_HOME/autostart/<bundle id>.desktop for the program's file (program_binary()).
  static Expected<Autostart> for_this_program(std::string_view bundle_identifier, std::string name,
                                              std::vector<std::string> args);

  // The entry exists and is not marked Hidden=true.
  Expected<bool> is_enabled() const;
  Status enable() const;   // written atomically
  Status disable() const;  // removed; no entry is fine

  const std::filesystem::path& entry_file() const { return entry_file_; }

 private:
  std::filesystem::path entry_file_;
  std::string name_;
  std::filesystem::path executable_;
  std::vector<std::string> args_;
};

}  // namespace lurdek::shell::common

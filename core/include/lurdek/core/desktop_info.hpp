#pragma once
// The strict reader of the Stavrik's desktop information record.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lurdek::core {

struct DesktopInfo {
  std::string product;
  std::string brand_name;  // as received, not trimmed
  std::string stavrik_path;
  std::optional<std::string> logo_path;
  std::vector<std::string> identity_origins;
  bool demo = false;
  std::string minimum_app_version;
  bool operator==(const DesktopInfo&) const = default;
};

// Reads one JSON object and checks every rule of the record; none when the body is no valid record.
std::optional<DesktopInfo> read_desktop_info(std::string_view body);

}  // namespace lurdek::core

#include "lurdek/core/version.hpp"

#include <algorithm>
#include <limits>

#include "lurdek/core/text.hpp"

namespace lurdek::core {
namespace {

// A plain decimal number with at most one leading "+"; anything else, overflow included, counts 0.
std::uint64_t part_value(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::vector<std::uint64_t> version_parts(std::string_view version) {
  std::string_view rest = trim(version);
  std::vector<std::uint64_t> parts;
  while (true) {
    const std::size_t dot = rest.find('.');
    parts.push_back(part_value(rest.substr(0, dot)));
    if (dot == std::string_view::npos) return parts;
    rest.remove_prefix(dot + 1);
  }
}

std::optional<std::string> check_min_version(const DesktopInfo& info) {
  const std::vector<std::uint64_t> mine = version_parts(program_version);
  const std::vector<std::uint64_t> needed = version_parts(info.minimum_app_version);
  for (std::size_t i = 0; i < std::max(mine.size(), needed.size()); ++i) {
    const std::uint64_t have = i < mine.size() ? mine[i] : 0;
    const std::uint64_t want = i < needed.size() ? needed[i] : 0;
    if (have > want) return std::nullopt;
    if (have < want) {
      std::string text = "Ihr Stavrik braucht eine neuere Version dieses Programms (mindestens ";
      text.append(info.minimum_app_version)
          .append(", installiert ist ")
          .append(program_version)
          .append("). Bitte laden Sie die aktuelle Version herunter.");
      return text;
    }
  }
  return std::nullopt;
}

}  // namespace lurdek::core

// The two values parsed while the context is built: the package version and the main window's pattern.
#include <cctype>
#include <charconv>
#include <string>

#include "glob.hpp"
#include "lurdek/config/app_context.hpp"

namespace lurdek::config {
namespace {

// Empty text is not digits, so an empty version part is rejected here.
bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A numeric part: digits only, no leading zero unless it is "0".
std::optional<std::uint64_t> numeric(std::string_view text) {
  // Leading zeros are refused, so "01" fails while "0" passes.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a value above the uint64 range as an error, so an oversized part fails
  // instead of wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones (pre-release only) without leading
// zeros.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // Takes the rest of the text when no dot remains, otherwise the part up to the dot.
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // An empty part catches a leading, trailing or doubled dot and an empty whole, as in "1.0.0-"
    // or "rc..1".
    if (part.empty()) return false;
    for (char c : part) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    // Only a part made wholly of digits is numeric. So "01" fails in a pre-release, while "0a"
    // passes, and "01" also passes in build metadata.
    if (numeric_rule && is_digits(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Expected<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto failure = [&] { return unexpected("invalid semantic version \"" + std::string(text) + "\""); };
  SemanticVersion version;
  std::string_view core = text;
  // Build metadata is cut off first, so hyphens inside it are not taken as a pre-release start.
  // Example: "1.2.3-rc.1+b-7" gives build "b-7", pre-release "rc.1" and core "1.2.3".
  if (const std::size_t plus = core.find('+'); plus != core.npos) {
    const std::string_view build = core.substr(plus + 1);
    if (!valid_identifiers(build, false)) return failure();
    version.build_metadata = std::string(build);
    core = core.substr(0, plus);
  }
  // The first remaining hyphen starts the pre-release, so "1.0.0-alpha-1" yields "alpha-1".
  if (const std::size_t dash = core.find('-'); dash != core.npos) {
    const std::string_view pre = core.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return failure();
    version.pre_release = std::string(pre);
    core = core.substr(0, dash);
  }
  const std::size_t first = core.find('.');
  const std::size_t second = first == core.npos ? core.npos : core.find('.', first + 1);
  if (second == core.npos) return failure();
  const auto major = numeric(core.substr(0, first));
  const auto minor = numeric(core.substr(first + 1, second - first - 1));
  const auto patch = numeric(core.substr(second + 1));
  if (!major || !minor || !patch) return failure();
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

Expected<WindowPattern> parse_window_pattern(std::string_view text) {
  // Only the syntax is checked here; matching is left to matches.
  if (!is_valid_glob(text)) return unexpected("invalid window pattern \"" + std::string(text) + "\"");
  return WindowPattern{std::string(text)};
}

bool matches(const WindowPattern& pattern, std::string_view label) {
  // glob_matches validates the pattern again before matching, so an invalid WindowPattern built by
  // other means matches nothing.
  return glob_matches(pattern.pattern, label);
}

}  // namespace lurdek::config

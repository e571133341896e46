#include "lurdek/core/files.hpp"

#include <sys/stat.h>

#include "lurdek/core/text.hpp"

namespace lurdek::core {
namespace {

constexpr std::string_view kFallbackName = "Lurdek-AI-Download";

bool is_troublesome_ascii(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
         c == '|';
}

std::string_view without_dots_at_ends(std::string_view text) {
  while (text.starts_with('.')) text.remove_prefix(1);
  while (text.ends_with('.')) text.remove_suffix(1);
  return text;
}

// Any directory entry takes the name: a dangling link too, or the download would be written through it.
bool something_exists_at(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// A name that cannot leave the folder: one non-empty piece without separators, NUL, "." or "..".
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::string clean_file_name(std::string_view name) {
  if (const std::size_t separator = name.find_last_of("/\\"); separator != std::string_view::npos) {
    name.remove_prefix(separator + 1);
  }
  std::string replaced;
  replaced.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (is_troublesome_ascii(byte)) {
      replaced.push_back('_');
    } else if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      replaced.push_back('_');  // a C1 control character, U+0080 to U+009F
      ++i;
    } else {
      replaced.push_back(name[i]);
    }
  }
  const std::string_view cleaned = trim(without_dots_at_ends(trim(replaced)));
  // Trimming can leave only dots inside blanks (". .. ."): such a name would be the folder or its parent.
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return std::string(kFallbackName);
  return std::string(cleaned);
}

std::filesystem::path unique_file_path(const std::filesystem::path& folder, std::string_view name) {
  // Callers pass a cleaned name; anything else is cleaned here so that it cannot point elsewhere.
  const std::string safe = is_plain_name(name) ? std::string(name) : clean_file_name(name);
  std::filesystem::path candidate = folder / safe;
  if (!something_exists_at(candidate)) return candidate;

  const std::size_t dot = safe.rfind('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  const std::string stem = has_extension ? safe.substr(0, dot) : safe;
  const std::string extension = has_extension ? safe.substr(dot) : std::string();
  for (std::uint64_t n = 2;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!something_exists_at(candidate)) return candidate;
  }
}

}  // namespace lurdek::core

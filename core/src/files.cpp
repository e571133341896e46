#include "lurdek/core/files.hpp"

#include <sys/stat.h>

#include <algorithm>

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

// A name's stem and extension, split at its last dot unless that dot is its first character.
struct NameParts {
  std::string_view stem;
  std::string_view extension;  // from the dot on; empty without one
  std::string joined(std::string_view numbering) const {
    std::string out(stem);
    out += numbering;
    out += extension;
    return out;
  }
};

NameParts split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of the text's first UTF-8 character (a stray byte counts as one).
std::size_t first_character_size(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t size = 1;
  while (size < text.size() && size < 4 && is_continuation_byte(text[size])) ++size;
  return size;
}

// The longest start of the text of at most max_bytes that ends between two characters.
std::string_view cut_at_character(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  for (int back = 0; back < 3 && end > 0 && is_continuation_byte(text[end]); ++back) --end;
  if (is_continuation_byte(text[end])) end = max_bytes;  // stray bytes: no character to keep whole
  return text.substr(0, end);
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

std::string numbered_file_name(std::string_view name, std::uint64_t n, std::size_t max_bytes) {
  const std::string numbering = n <= 1 ? std::string() : " (" + std::to_string(n) + ")";
  if (name.size() + numbering.size() <= max_bytes) return split_name(name).joined(numbering);
  NameParts parts = split_name(name);
  // An extension that leaves no room for the stem's first character is cut with the stem.
  const std::size_t first = first_character_size(parts.stem);
  if (parts.extension.size() + numbering.size() + first > max_bytes) {
    parts.stem = name;
    parts.extension = {};
  }
  const std::size_t room = max_bytes > parts.extension.size() + numbering.size()
                               ? max_bytes - parts.extension.size() - numbering.size()
                               : 0;
  parts.stem = cut_at_character(parts.stem, room);
  // A cut can end in blanks or dots, which a cleaned name never does.
  while (parts.stem.size() > 1 && (parts.stem.back() == ' ' || parts.stem.back() == '.')) {
    parts.stem.remove_suffix(1);
  }
  return parts.joined(numbering);
}

std::filesystem::path unique_file_path(const std::filesystem::path& folder, std::string_view name,
                                       std::string_view working_suffix) {
  // Callers pass a cleaned name; anything else is cleaned here so that it cannot point elsewhere.
  const std::string safe = is_plain_name(name) ? std::string(name) : clean_file_name(name);
  const std::size_t max_bytes =
      max_file_name_bytes - std::min(working_suffix.size(), max_file_name_bytes - 1);
  for (std::uint64_t n = 1;; ++n) {
    const std::string candidate = numbered_file_name(safe, n, max_bytes);
    if (!something_exists_at(folder / candidate) &&
        (working_suffix.empty() ||
         !something_exists_at(folder / (candidate + std::string(working_suffix))))) {
      return folder / candidate;
    }
  }
}

}  // namespace lurdek::core

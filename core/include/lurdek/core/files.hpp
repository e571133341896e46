#pragma once
// Names for downloaded files: cleaned of path pieces and troublesome characters, and never overwriting.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lurdek::core {

// The longest file name the file systems of a Downloads folder take, in bytes.
inline constexpr std::size_t max_file_name_bytes = 255;

// The last path piece with troublesome characters replaced and ends trimmed; never empty.
std::string clean_file_name(std::string_view name);

// The n-th name tried for a cleaned name: the name itself for n <= 1, else "stem (n)ext". Shortened
// to at most max_bytes at a UTF-8 character boundary: the stem gives way first, so the numbering and
// the extension stay whole while they leave room for the stem's first character.
std::string numbered_file_name(std::string_view name, std::uint64_t n, std::size_t max_bytes);

// folder / the first numbered_file_name of name (n = 1, 2, 3, ...) at which no directory entry (a
// link included, dangling or not) exists, nor at that path followed by working_suffix: the name the
// web view writes into before it renames it. Names fit max_file_name_bytes together with that suffix.
std::filesystem::path unique_file_path(const std::filesystem::path& folder, std::string_view name,
                                       std::string_view working_suffix = {});

}  // namespace lurdek::core

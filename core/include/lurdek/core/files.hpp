#pragma once
// Names for downloaded files: cleaned of path pieces and troublesome characters, and never overwriting.

#include <filesystem>
#include <string>
#include <string_view>

namespace lurdek::core {

// The last path piece with troublesome characters replaced and ends trimmed; never empty.
std::string clean_file_name(std::string_view name);

// folder / name, or folder / "stem (n)ext" for the first n >= 2 that no directory entry (a link
// included, dangling or not) already has.
std::filesystem::path unique_file_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace lurdek::core

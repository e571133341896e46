#pragma once
// A download's own place in the Downloads folder: its name created empty and exclusively, so no
// other download and no existing entry can share it, with the web view's working name beside it free.

#include <filesystem>
#include <string>
#include <string_view>

#include "lurdek/expected.hpp"

namespace lurdek::app {

// The path of a free name for the cleaned name in the folder, after creating it as a new empty file,
// never through a link, never outside the folder; name + working_suffix (when not empty) is free
// too. The error says why nothing could be reserved (the folder's or the file system's answer).
Expected<std::filesystem::path, std::string> reserve_download_path(const std::filesystem::path& folder,
                                                                   std::string_view name,
                                                                   std::string_view working_suffix);

}  // namespace lurdek::app

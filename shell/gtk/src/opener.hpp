#pragma once
// Handing URLs and files to the desktop: the default handler through xdg-open, files shown in the
// file manager over D-Bus. Both wait until the system has taken the request.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lurdek/expected.hpp"

namespace lurdek::shell::gtk {

Status open_with_default_handler(std::string_view url);
Status reveal_in_file_manager(const std::filesystem::path& path);
// GIO's default proxy resolver (desktop settings and the proxy environment variables); none for direct.
std::optional<std::string> desktop_proxy_for(std::string_view url);

}  // namespace lurdek::shell::gtk

#pragma once
// Handing URLs and files to the desktop: the default handler through xdg-open, files shown in the
// file manager over D-Bus. A URL counts as taken once xdg-open has started; it is reaped on the
// main loop when it ends, so a browser that xdg-open runs in the foreground never blocks the caller.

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

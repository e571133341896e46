#pragma once
// Handing URLs and files to the desktop: the default handler through xdg-open, files shown in the
// file manager over D-Bus. A URL counts as taken once xdg-open has started; it is reaped on the
// main loop when it ends, so a browser that xdg-open runs in the foreground never blocks the caller.
// `startup_id` (from startup_id_for_launch) lets the browser or file manager come to front.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lurdek/expected.hpp"

namespace lurdek::shell::gtk {

Status open_with_default_handler(std::string_view url, const std::string& startup_id = {});
// Main thread. Fails only for a file that does not exist; the file manager is asked a moment later
// (FileReveal), and its failure opens the file's folder instead.
Status reveal_in_file_manager(const std::filesystem::path& path, const std::string& startup_id = {});
// GIO's default proxy resolver (desktop settings and the proxy environment variables); none for direct.
std::optional<std::string> desktop_proxy_for(std::string_view url);

}  // namespace lurdek::shell::gtk

#pragma once
// The packed pages at lurdek://localhost/<path>, served from the configuration's assets.

#include <string_view>

namespace lurdek::shell::gtk {

class PageHost;

inline constexpr std::string_view kLocalScheme = "lurdek";
inline constexpr std::string_view kLocalHost = "localhost";

// The content type of a packed file by its extension.
std::string_view content_type_for(std::string_view key);
// Registers the scheme on the web context, and as local and secure with its security manager, so
// pages of other origins can neither navigate to, frame nor fetch it. Before any web view exists.
void register_local_scheme(PageHost& app);

}  // namespace lurdek::shell::gtk

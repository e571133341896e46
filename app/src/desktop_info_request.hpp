#pragma once
// Asks a Stavrik to describe itself at "api/v1/desktop/info" under its address.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lurdek/core/desktop_info.hpp"
#include "lurdek/expected.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::app {

inline constexpr std::string_view connection_sentence =
    "Keine Verbindung zu Ihrem Stavrik. Bitte prüfen Sie die Internetverbindung und versuchen Sie es erneut.";
inline constexpr std::string_view no_stavrik_sentence =
    "Unter dieser Adresse antwortet kein Lurdek-AI-Stavrik. Bitte prüfen Sie die Schreibweise.";
inline constexpr std::string_view desktop_info_reference = "api/v1/desktop/info";
// "ZuvodaZI-Programm/" and the program version.
std::string desktop_info_user_agent();

using DesktopInfoResult = Expected<core::DesktopInfo, std::string>;

// One HTTPS GET and the strict record reader; the error is one of the two sentences above.
// Blocks for up to 10 seconds: call it from the shell's blocking pool, never on the main thread.
// Proxies: `proxy_for` gives the system's proxy for the endpoint (none: libcurl still reads the
// conventional proxy environment variables itself).
using ProxyLookup = std::function<std::optional<std::string>(std::string_view url)>;
DesktopInfoResult fetch_desktop_info(const url::Url& address, const ProxyLookup& proxy_for = {});

// How the commands reach the endpoint; tests put a double in its place.
using DesktopInfoSource = std::function<DesktopInfoResult(const url::Url& address)>;

}  // namespace lurdek::app

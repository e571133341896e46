/*
 * Fetches and reads a Stavrik's desktop information with one GET limited to HTTPS and ten seconds.
 * A response with no head at all maps to the connection sentence. Every other failure, whether an
 * unresolvable endpoint, a refused status or an unreadable body, maps to the no-Stavrik sentence.
 */
#include "desktop_info_request.hpp"

#include "http.hpp"
#include "lurdek/core/version.hpp"

namespace lurdek::app {
namespace {

DesktopInfoResult failure(std::string_view sentence) { return unexpected(std::string(sentence)); }

}  // namespace

std::string desktop_info_user_agent() { return "ZuvodaZI-Programm/" + std::string(core::program_version); }

DesktopInfoResult fetch_desktop_info(const url::Url& address, const ProxyLookup& proxy_for) {
  const auto endpoint = url::parse(desktop_info_reference, &address);
  if (!endpoint) return failure(no_stavrik_sentence);

  const HttpGetSettings settings{.user_agent = desktop_info_user_agent(),
                                 .time_limit = std::chrono::milliseconds(10'000),
                                 .protocols = "https",
                                 .proxy = proxy_for ? proxy_for(endpoint->href()) : std::nullopt};
  auto body = http_get(*endpoint, settings);
  // NoHead means nothing answered at all; an answer with a refused status is treated as not being
  // a Stavrik.
  if (!body) return failure(body.error() == HttpFailure::NoHead ? connection_sentence : no_stavrik_sentence);

  auto info = core::read_desktop_info(*body);
  if (!info) return failure(no_stavrik_sentence);
  return std::move(*info);
}

}  // namespace lurdek::app

#include "lurdek/core/navigation.hpp"

#include <algorithm>

namespace lurdek::core {
namespace {

bool host_is(const url::Url& url, std::string_view expected) {
  const std::optional<std::string_view> host = url.host();
  return host && *host == expected;
}

Decision decide_https(const url::Url& target, const Allowed& allowed) {
  if (host_is(target, local_page_host)) return Decision::Allow;
  if (same_origin_as_main(allowed, target) && is_sign_in_url(target)) return Decision::SignIn;
  const std::optional<std::string> origin = https_origin(target);
  if (origin && origin == allowed.main_origin) return Decision::Allow;
  if (origin && std::find(allowed.extra_origins.begin(), allowed.extra_origins.end(), *origin) !=
                    allowed.extra_origins.end()) {
    return Decision::Allow;
  }
  return Decision::OpenOutside;
}

Decision decide_blob(const url::Url& target, const Allowed& allowed) {
  // Only blobs that the Stavrik itself created stay in the window; identity origins get none.
  const std::optional<url::Url> inner = url::parse(target.path());
  return inner && same_origin_as_main(allowed, *inner) ? Decision::Allow : Decision::Block;
}

}  // namespace

std::string_view decision_name(Decision decision) {
  switch (decision) {
    case Decision::Allow:
      return "Allow";
    case Decision::SignIn:
      return "SignIn";
    case Decision::OpenOutside:
      return "OpenOutside";
    case Decision::Block:
      return "Block";
  }
  return "Block";
}

std::optional<std::string> https_origin(const url::Url& url) {
  if (url.scheme() != "https" || !url.host()) return std::nullopt;
  return "https://" + url.host_and_port();
}

bool same_origin_as_main(const Allowed& allowed, const url::Url& url) {
  if (!allowed.main_origin) return false;
  const std::optional<std::string> origin = https_origin(url);
  return origin && *origin == *allowed.main_origin;
}

bool is_sign_in_url(const url::Url& url) {
  return url.scheme() == "https" && url.path().ends_with("/auth/login");
}

Decision decide_navigation(const url::Url& target, const Allowed& allowed) {
  const std::string_view scheme = target.scheme();
  if (scheme == "https") return decide_https(target, allowed);
  // The shell serves nothing at the http form of the local page; any local process could answer there.
  if (scheme == "http") return host_is(target, local_page_host) ? Decision::Block : Decision::OpenOutside;
  if (scheme == local_page_scheme)
    return host_is(target, local_scheme_host) ? Decision::Allow : Decision::Block;
  if (scheme == "blob") return decide_blob(target, allowed);
  if (scheme == "about") return target.path() == "blank" ? Decision::Allow : Decision::Block;
  if (scheme == "tel" || scheme == "mailto") return Decision::OpenOutside;
  return Decision::Block;
}

}  // namespace lurdek::core

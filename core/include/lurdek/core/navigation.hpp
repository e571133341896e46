#pragma once
// The navigation rule: classifies every URL a web view is about to load against the allow-list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurdek/url/url.hpp"

namespace lurdek::core {

// Where the shell serves the packed pages: "lurdek://localhost/..." and its http form's host.
inline constexpr std::string_view local_page_scheme = "lurdek";
inline constexpr std::string_view local_scheme_host = "localhost";
inline constexpr std::string_view local_page_host = "lurdek.localhost";

struct Allowed {
  std::optional<std::string> main_origin;  // https origin of the opened Stavrik
  std::vector<std::string> extra_origins;  // https origins of its identity origins
  bool operator==(const Allowed&) const = default;
};

enum class Decision { Allow, SignIn, OpenOutside, Block };

// "Allow", "SignIn", "OpenOutside" or "Block", for log lines.
std::string_view decision_name(Decision decision);

// "https://" + host (+ ":" + port) for an https URL with a host; none otherwise.
std::optional<std::string> https_origin(const url::Url& url);

// True when main_origin is set and equals the URL's https origin byte for byte.
bool same_origin_as_main(const Allowed& allowed, const url::Url& url);

// An https URL whose path ends with "/auth/login" (exact bytes).
bool is_sign_in_url(const url::Url& url);

Decision decide_navigation(const url::Url& target, const Allowed& allowed);

}  // namespace lurdek::core

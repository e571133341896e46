#pragma once
// The address rule: turns a typed or stored text into the one canonical Stavrik address.

#include <optional>
#include <string>
#include <string_view>

#include "lurdek/expected.hpp"
#include "lurdek/url/url.hpp"

#ifndef LURDEK_TRUSTED_DOMAIN
#error "LURDEK_TRUSTED_DOMAIN must be defined by the build (a lower-case domain without dots at the ends)"
#endif

namespace lurdek::core {

// The operator's domain suffix under which every Stavrik lies; fixed at build time.
inline constexpr std::string_view trusted_domain = LURDEK_TRUSTED_DOMAIN;

enum class AddressError { Empty, Invalid, NotHttps, NotTrusted };

// The German sentence shown to the user for each kind.
std::string_view sentence(AddressError error);

struct CheckedAddress {
  url::Url canonical;             // always "https://{label}.{trusted_domain}/"
  std::optional<url::Url> start;  // the typed address, when it named more than the bare host
};

// Normalises a typed or stored address; never fails other than with one of the four kinds.
Expected<CheckedAddress, AddressError> normalize_address(std::string_view input);

// 1 to 63 bytes of "a"-"z", "0"-"9" and "-", not starting or ending with "-".
bool is_dns_label(std::string_view text);

// "https://{label}.{trusted_domain}/"; only for a label that passed is_dns_label (aborts otherwise).
url::Url url_for_label(std::string_view label);

// The text in front of ".{trusted_domain}" at the end of host (possibly empty); none otherwise.
std::optional<std::string> label_before_suffix(std::string_view host);

// The reference resolved against base by the URL standard; a copy of base when that fails.
url::Url resolve_against(std::string_view reference, const url::Url& base);

// Not empty, starts with "/", not with "//", and holds no backslash.
bool is_safe_path(std::string_view path);

}  // namespace lurdek::core

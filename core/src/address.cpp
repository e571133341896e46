/*
 * Turns typed address text into the canonical https URL under the build-time trusted domain.
 * normalize_address first tries the lower-cased trimmed text as a bare label. Otherwise it parses
 * the text as a URL and refuses credentials, ports and hosts other than one label directly before
 * the suffix. url_for_label and label_before_suffix build and split that canonical form. sentence
 * maps each error kind to the user-facing German text.
 */
#include "lurdek/core/address.hpp"

#include <cstdio>
#include <cstdlib>

#include "lurdek/core/text.hpp"

namespace lurdek::core {
namespace {

// Dots are allowed inside the suffix but not at either end, and every other byte must be
// lower-case ASCII, a digit or a hyphen.
constexpr bool is_valid_suffix(std::string_view domain) {
  if (domain.empty() || domain.front() == '.' || domain.back() == '.') return false;
  for (char c : domain) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}
// A LURDEK_TRUSTED_DOMAIN with upper-case or other bytes stops the build here. It never reaches a
// running check.
static_assert(is_valid_suffix(trusted_domain), "the trusted domain must be a lower-case ASCII domain");

// One fixed text with the suffix in it, composed by the compiler.
constexpr std::string_view kNotTrustedSentence =
    "Das ist keine Lurdek-AI-Adresse. Sie endet auf ." LURDEK_TRUSTED_DOMAIN
    " oder ist der Kurzname Ihres Betriebs.";

// Only ASCII A–Z are lowered; every other byte, UTF-8 included, passes unchanged.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::string_view sentence(AddressError error) {
  switch (error) {
    case AddressError::Empty:
      return "Bitte geben Sie die Adresse Ihres Stavriks ein.";
    case AddressError::Invalid:
      return "Das ist keine gültige Adresse.";
    case AddressError::NotHttps:
      return "Die Adresse muss mit https:// beginnen.";
    case AddressError::NotTrusted:
      return kNotTrustedSentence;
  }
  // This is reached only for a value outside the four enumerators, such as one cast from an
  // integer.
  return "Das ist keine gültige Adresse.";
}

bool is_dns_label(std::string_view text) {
  // For example, "shop-1" passes, while "-shop" and "Shop" fail. This is why normalize_address
  // lowers the text before this check.
  if (text.empty() || text.size() > 63 || text.front() == '-' || text.back() == '-') return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

url::Url url_for_label(std::string_view label) {
  std::string text = "https://";
  text.append(label).append(".").append(trusted_domain).append("/");
  // Callers guarantee the label passed is_dns_label, so failure here is a broken precondition and
  // aborts instead of returning an error.
  std::optional<url::Url> parsed = url::parse(text);
  if (!parsed) {
    std::fputs("a checked DNS label under the trusted domain is a valid URL\n", stderr);
    std::abort();
  }
  return *std::move(parsed);
}

std::optional<std::string> label_before_suffix(std::string_view host) {
  // Take a suffix such as "t.de". The host "shop.t.de" gives dot = 9 − 4 − 1 = 4 and the label
  // "shop". The host "xt.de" has no dot at index 0 and gives none. The host ".t.de" gives an empty
  // label, which is_dns_label later refuses.
  if (host.size() <= trusted_domain.size() || !host.ends_with(trusted_domain)) return std::nullopt;
  const std::size_t dot = host.size() - trusted_domain.size() - 1;
  if (host[dot] != '.') return std::nullopt;
  return std::string(host.substr(0, dot));
}

Expected<CheckedAddress, AddressError> normalize_address(std::string_view input) {
  const std::string_view trimmed = trim(input);
  if (trimmed.empty()) return unexpected(AddressError::Empty);

  if (const std::string short_name = ascii_lower(trimmed); is_dns_label(short_name)) {
    return CheckedAddress{url_for_label(short_name), std::nullopt};
  }

  std::string full(trimmed);
  if (full.find("://") == std::string::npos) full.insert(0, "https://");
  std::optional<url::Url> parsed = url::parse(full);
  if (!parsed) return unexpected(AddressError::Invalid);
  if (parsed->scheme() != "https") return unexpected(AddressError::NotHttps);
  if (!parsed->username().empty() || !parsed->password().empty()) return unexpected(AddressError::Invalid);
  // Any port the parser keeps counts as not trusted, since the canonical form never carries one.
  if (parsed->port()) return unexpected(AddressError::NotTrusted);

  const std::optional<std::string_view> host = parsed->host();
  if (!host) return unexpected(AddressError::NotTrusted);
  const std::optional<std::string> label = label_before_suffix(*host);
  if (!label || !is_dns_label(*label)) return unexpected(AddressError::NotTrusted);

  CheckedAddress checked{url_for_label(*label), std::nullopt};
  // The typed URL is kept as the start page only when it says more than the bare root: a path
  // other than "/", a query or a fragment.
  if (parsed->path() != "/" || parsed->query() || parsed->fragment()) checked.start = std::move(parsed);
  return checked;
}

url::Url resolve_against(std::string_view reference, const url::Url& base) {
  std::optional<url::Url> resolved = url::parse(reference, &base);
  // A reference that does not parse against base falls back to a copy of base.
  return resolved ? *std::move(resolved) : base;
}

bool is_safe_path(std::string_view path) {
  // A leading "//" would be read as a network-path reference naming another host. A backslash is
  // refused as well.
  return !path.empty() && path.front() == '/' && !path.starts_with("//") &&
         path.find('\\') == std::string_view::npos;
}

}  // namespace lurdek::core

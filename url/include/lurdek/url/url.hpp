#pragma once
// A URL parser and serialiser that follows the WHATWG URL Standard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lurdek::url {

using QueryPair = std::pair<std::string, std::string>;

enum class HostKind { None, Domain, IPv4, IPv6, Opaque, Empty };

class Url {
 public:
  // The serialisation ("href").
  const std::string& href() const { return href_; }

  // Scheme without its ":", lower case.
  std::string_view scheme() const;
  std::string_view username() const;
  std::string_view password() const;
  // The serialised host (domain, dotted IPv4, bracketed IPv6, opaque host, or "" for an empty host);
  // none when the URL has no host.
  std::optional<std::string_view> host() const;
  HostKind host_kind() const { return host_kind_; }
  std::optional<std::uint16_t> port() const { return port_; }
  // The serialised path; for an opaque path the whole opaque text.
  std::string_view path() const;
  bool has_opaque_path() const { return opaque_path_; }
  // Query and fragment without their "?" and "#"; none when absent (an empty one is "").
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;
  bool is_special() const;

  // The ASCII serialisation of the URL's origin ("null" for an opaque origin).
  std::string origin() const;

  // The URL API's getters, as the web-platform tests name them.
  std::string protocol() const;       // scheme + ":"
  std::string host_and_port() const;  // "host" getter: host, ":" and port when there is one
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query (an empty query gives "")
  std::string hash() const;    // "" or "#" + fragment (an empty fragment gives "")

  // A copy without query and fragment.
  Url without_query_and_fragment() const;
  // Appends application/x-www-form-urlencoded pairs to the query (creating it when absent).
  void append_query_pairs(const std::vector<QueryPair>& pairs);
  // The query read as application/x-www-form-urlencoded pairs (an absent query gives none).
  std::vector<QueryPair> query_pairs() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class Parser;
  // href_ holds the serialisation; the offsets below mark its components.
  std::string href_;
  std::uint32_t scheme_end_ = 0;  // index of ':'
  std::uint32_t username_begin_ = 0, username_end_ = 0;
  std::uint32_t password_begin_ = 0, password_end_ = 0;
  std::uint32_t host_begin_ = 0, host_end_ = 0;
  std::uint32_t path_begin_ = 0, path_end_ = 0;
  std::optional<std::uint32_t> query_begin_;     // index after '?'
  std::optional<std::uint32_t> fragment_begin_;  // index after '#'
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::None;
  bool opaque_path_ = false;
};

// Parses `input` against an optional base; none when the standard's parser returns failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded parsing: split at "&", skip empty pieces, split at the first "=",
// "+" as a blank, percent-decoding, invalid UTF-8 replaced by U+FFFD.
std::vector<QueryPair> parse_form_urlencoded(std::string_view input);
// application/x-www-form-urlencoded serialising (UTF-8).
std::string serialize_form_urlencoded(const std::vector<QueryPair>& pairs);

// The standard's "domain to ASCII" (UTS #46 with the standard's settings, then the forbidden
// domain code point check); none on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

// Percent-decodes bytes (no UTF-8 handling).
std::string percent_decode(std::string_view input);

}  // namespace lurdek::url

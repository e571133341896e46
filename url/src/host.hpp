#pragma once
// The host parser: domains (through domain to ASCII), IPv4, IPv6 and opaque hosts, serialised.

#include <optional>
#include <string>
#include <string_view>

#include "lurdek/url/url.hpp"

namespace lurdek::url::detail {

struct ParsedHost {
  HostKind kind = HostKind::None;
  std::string text;  // the host's serialisation
};

// The standard's forbidden host code points (ASCII).
constexpr bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Parses a host from valid UTF-8 `input`; `is_opaque` for the hosts of non-special schemes.
std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque);

}  // namespace lurdek::url::detail

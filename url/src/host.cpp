/*
 * Parses URL hosts: parse_host sends bracketed input to the IPv6 parser and serialiser, opaque
 * hosts to a forbidden code point check and C0 control percent-encoding, and all others through
 * domain_to_ascii and then, when the last label looks numeric, the IPv4 parser. Each failure gives
 * nullopt; a success carries the host kind with its serialised text.
 */
#include "host.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "percent_encoding.hpp"
#include "utf8.hpp"

namespace lurdek::url::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Values above 2^32 are all treated alike, so the number saturates there.
constexpr std::uint64_t kTooBig = std::uint64_t{1} << 33;

// The IPv4 number parser; none on failure.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // "0x" selects hex and a leading "0" with more after it octal: "010" reads as 8, and "0x" alone
  // leaves empty digits, read as 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = hex_value(c);
    // hex_value accepts hex letters, so outside radix 16 only decimal digits pass, and a digit at
    // or past the radix, like '8' in octal, fails.
    if (digit < 0 || digit >= radix || (radix != 16 && !is_digit(c))) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Saturating at 2^33 stops overflow on long digit strings while staying above every limit
    // checked later, which is at most 2^32.
    if (value > kTooBig) value = kTooBig;
  }
  return value;
}

std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '.') {
      parts.push_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Looks only at the last label (the one before a final dot), so a long domain costs one scan.
bool ends_in_a_number(std::string_view input) {
  if (input.empty()) return false;
  if (input.back() == '.') input.remove_suffix(1);
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  // Otherwise the label counts only if it parses as an IPv4 number, such as "0x1f".
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  // split_on_dots returns at least one part, so back() is valid; one trailing dot is dropped, so
  // "1.2.3.4." keeps four parts.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills the bytes the earlier ones leave: with two numbers it may be up to 2^24
  // - 1, so "1.65535" gives 1.0.255.255.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  // Returns -1 past the end, which the loops treat as end of input.
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    // The previous piece already consumed one ':', so this one makes "::"; a second "::" fails.
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits make one 16-bit piece; a fifth is then met as an unexpected
    // character and fails.
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // A '.' means the digits just read begin an embedded IPv4 address, so p steps back to reread
      // them as decimal; that address needs two pieces, hence piece at most 6.
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A number with a leading zero, as in "01", fails.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two dotted numbers fill one piece, high byte first: "1.2" gives 0x0102.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces written after "::" to the end, leaving zeros between: for "1::2", compress
    // is 2 and piece 3, so one swap moves address[2] to address[7].
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Strictly greater keeps the earlier run on a tie: for 1:0:0:2:0:0:0:3 the three-piece run
    // wins, giving [1:0:0:2::3].
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // The previous piece already wrote its ':', so one more makes "::"; at the start both are
      // needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (address[i] >> shift) & 0xF;
      // Leading zero digits are skipped but the last digit is always written, so a zero piece
      // prints "0".
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      out.push_back(kHex[digit]);
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

}  // namespace

std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" fails the size check; the brackets are removed here and written again by the
    // serialiser.
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return ParsedHost{HostKind::IPv6, serialize_ipv6(*address)};
  }
  if (is_opaque) {
    for (char c : input) {
      if (is_forbidden_host_code_point(c)) return std::nullopt;
    }
    ParsedHost host{input.empty() ? HostKind::Empty : HostKind::Opaque, {}};
    // Opaque hosts are not decoded or case-mapped, only percent-encoded with the C0 control set.
    append_encoded(host.text, input, EncodeSet::C0Control);
    return host;
  }
  // Without escapes and non-ASCII bytes, decoding would give the same text: it is used as it is.
  bool plain = true;
  for (const char c : input) plain = plain && c != '%' && static_cast<unsigned char>(c) < 0x80;
  auto ascii = plain ? domain_to_ascii(input) : domain_to_ascii(to_scalar_values(percent_decode(input)));
  if (!ascii) return std::nullopt;
  // Checked on the domain_to_ascii result, so a numeric last label that is no valid address, as in
  // "a.1", fails the host rather than becoming a domain.
  if (ends_in_a_number(*ascii)) {
    auto ipv4 = parse_ipv4(*ascii);
    if (!ipv4) return std::nullopt;
    return ParsedHost{HostKind::IPv4, std::move(*ipv4)};
  }
  return ParsedHost{HostKind::Domain, std::move(*ascii)};
}

}  // namespace lurdek::url::detail

#include "percent_encoding.hpp"

#include <array>

#include "lurdek/url/url.hpp"

namespace lurdek::url::detail {
namespace {

using Table = std::array<bool, 128>;

constexpr Table make_table(EncodeSet set) {
  Table t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t[0x7F] = true;
  if (set == EncodeSet::C0Control) return t;
  if (set == EncodeSet::Fragment) {
    for (char c : {' ', '"', '<', '>', '`'}) t[static_cast<unsigned char>(c)] = true;
    return t;
  }
  for (char c : {' ', '"', '#', '<', '>'}) t[static_cast<unsigned char>(c)] = true;
  if (set == EncodeSet::Query) return t;
  if (set == EncodeSet::SpecialQuery) {
    t['\''] = true;
    return t;
  }
  for (char c : {'?', '^', '`', '{', '}'}) t[static_cast<unsigned char>(c)] = true;
  if (set == EncodeSet::Path) return t;
  for (char c : {'/', ':', ';', '=', '@', '[', '\\', ']', '|'}) t[static_cast<unsigned char>(c)] = true;
  if (set == EncodeSet::Userinfo) return t;
  for (char c : {'$', '%', '&', '+', ','}) t[static_cast<unsigned char>(c)] = true;
  if (set == EncodeSet::Component) return t;
  for (char c : {'!', '\'', '(', ')', '~'}) t[static_cast<unsigned char>(c)] = true;
  return t;
}

constexpr std::array<Table, 8> kTables = {
    make_table(EncodeSet::C0Control), make_table(EncodeSet::Fragment),
    make_table(EncodeSet::Query),     make_table(EncodeSet::SpecialQuery),
    make_table(EncodeSet::Path),      make_table(EncodeSet::Userinfo),
    make_table(EncodeSet::Component), make_table(EncodeSet::FormUrlencoded)};

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return byte >= 0x80 || kTables[static_cast<int>(set)][byte];
}

void append_encoded(std::string& out, std::string_view input, EncodeSet set, bool space_as_plus) {
  for (char c : input) {
    if (space_as_plus && c == ' ') {
      out.push_back('+');
    } else {
      append_encoded(out, static_cast<unsigned char>(c), set);
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace lurdek::url::detail

namespace lurdek::url {

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && detail::hex_value(input[i + 1]) >= 0 &&
        detail::hex_value(input[i + 2]) >= 0) {
      out.push_back(
          static_cast<char>(detail::hex_value(input[i + 1]) * 16 + detail::hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace lurdek::url

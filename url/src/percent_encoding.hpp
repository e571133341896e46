#pragma once
// The percent-encode sets and percent-encoding of UTF-8 bytes. The tables live here so that the
// parser's per-byte test is inlined.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lurdek::url::detail {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, FormUrlencoded };

namespace tables {

using Table = std::array<bool, 256>;

constexpr Table make_table(EncodeSet set) {
  Table t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c = 0x7F; c < 0x100; ++c) t[c] = true;  // every non-ASCII byte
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

inline constexpr std::array<Table, 8> kEncode = {
    make_table(EncodeSet::C0Control), make_table(EncodeSet::Fragment),
    make_table(EncodeSet::Query),     make_table(EncodeSet::SpecialQuery),
    make_table(EncodeSet::Path),      make_table(EncodeSet::Userinfo),
    make_table(EncodeSet::Component), make_table(EncodeSet::FormUrlencoded)};

}  // namespace tables

// True when the byte must be percent-encoded in `set` (every non-ASCII byte must).
constexpr bool in_encode_set(unsigned char byte, EncodeSet set) {
  return tables::kEncode[static_cast<std::size_t>(set)][byte];
}

inline void append_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char escape[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
  out.append(escape, 3);
}

// Appends `byte` to `out`, percent-encoded when it is in `set`.
inline void append_encoded(std::string& out, unsigned char byte, EncodeSet set) {
  if (in_encode_set(byte, set)) {
    append_escape(out, byte);
  } else {
    out.push_back(static_cast<char>(byte));
  }
}

// Appends `input` percent-encoded with `set`, copying the runs that need no encoding in one piece.
inline void append_encoded_run(std::string& out, std::string_view input, EncodeSet set) {
  const tables::Table& table = tables::kEncode[static_cast<std::size_t>(set)];
  const char* p = input.data();
  const char* const end = p + input.size();
  while (p != end) {
    const char* run = p;
    while (p != end && !table[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    while (p != end && table[static_cast<unsigned char>(*p)])
      append_escape(out, static_cast<unsigned char>(*p++));
  }
}

// Percent-encodes valid UTF-8 `input` with `set`; blanks become "+" when `space_as_plus`.
void append_encoded(std::string& out, std::string_view input, EncodeSet set, bool space_as_plus = false);

int hex_value(char c);

}  // namespace lurdek::url::detail

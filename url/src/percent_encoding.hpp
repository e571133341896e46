#pragma once
// The percent-encode sets and percent-encoding of UTF-8 bytes.

#include <string>
#include <string_view>

namespace lurdek::url::detail {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, FormUrlencoded };

// True when the byte must be percent-encoded in `set` (every non-ASCII byte must).
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `byte` to `out`, percent-encoded when it is in `set`.
inline void append_encoded(std::string& out, unsigned char byte, EncodeSet set) {
  if (!in_encode_set(byte, set)) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

// Percent-encodes valid UTF-8 `input` with `set`; blanks become "+" when `space_as_plus`.
void append_encoded(std::string& out, std::string_view input, EncodeSet set, bool space_as_plus = false);

int hex_value(char c);

}  // namespace lurdek::url::detail

/*
 * Percent-encodes strings through the header's encode-set tables and decodes percent escapes back
 * into bytes. The string overload of append_encoded hands the whole input to append_encoded_run
 * unless blanks must become "+", and then goes byte by byte. percent_decode relies on hex_value
 * returning -1 to reject malformed escapes.
 */
#include "percent_encoding.hpp"

#include "lurdek/url/url.hpp"

namespace lurdek::url::detail {
void append_encoded(std::string& out, std::string_view input, EncodeSet set, bool space_as_plus) {
  if (!space_as_plus) {
    append_encoded_run(out, input, set);
    return;
  }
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
    // A "%" without two hex digits after it is copied as a literal byte, so "%4" and "%zz" survive
    // unchanged; "%41" gives 4 * 16 + 1 = 65, "A".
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

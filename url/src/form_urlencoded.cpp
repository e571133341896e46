// application/x-www-form-urlencoded reading and writing.

#include "lurdek/url/url.hpp"
#include "percent_encoding.hpp"
#include "utf8.hpp"

namespace lurdek::url {

namespace {
std::string decode_piece(std::string_view piece) {
  // '+' becomes a blank before percent-decoding, so an escaped plus survives: "a+b%2B" gives "a
  // b+".
  std::string plus_as_blank(piece);
  for (char& c : plus_as_blank) {
    if (c == '+') c = ' ';
  }
  return detail::to_scalar_values(percent_decode(plus_as_blank));
}
}  // namespace

std::vector<QueryPair> parse_form_urlencoded(std::string_view input) {
  std::vector<QueryPair> pairs;
  while (!input.empty()) {
    const std::size_t amp = input.find('&');
    const std::string_view piece = input.substr(0, amp);
    // With no '&' left, the whole rest is taken as the last piece and the loop ends.
    input = amp == std::string_view::npos ? std::string_view() : input.substr(amp + 1);
    // Pieces left empty by "&&" or a leading or trailing '&' give no pair.
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(decode_piece(piece), std::string());
    } else {
      pairs.emplace_back(decode_piece(piece.substr(0, eq)), decode_piece(piece.substr(eq + 1)));
    }
  }
  return pairs;
}

std::string serialize_form_urlencoded(const std::vector<QueryPair>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Pairs are joined with '&', and each pair gets '=' even when its value is empty.
    if (!out.empty()) out.push_back('&');
    detail::append_encoded(out, detail::to_scalar_values(name), detail::EncodeSet::FormUrlencoded, true);
    out.push_back('=');
    detail::append_encoded(out, detail::to_scalar_values(value), detail::EncodeSet::FormUrlencoded, true);
  }
  return out;
}

}  // namespace lurdek::url

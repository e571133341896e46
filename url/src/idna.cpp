// Domain to ASCII: UTS #46 through ICU for non-ASCII domains, then the forbidden domain code point check.

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "host.hpp"
#include "lurdek/url/url.hpp"
#include "utf8.hpp"

namespace lurdek::url {
namespace {

// The UIDNA object is immutable once opened, so one instance serves every thread.
const UIDNA* uts46(bool be_strict) {
  static const UIDNA* const lenient = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  static const UIDNA* const strict = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_USE_STD3_RULES,
        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return be_strict ? strict : lenient;
}

// Errors that only CheckHyphens or VerifyDnsLength would report; ICU reports them unconditionally.
constexpr std::uint32_t kIgnoredWhenLenient = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                              UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                              UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> uts46_to_ascii(const std::string& domain, bool be_strict) {
  const UIDNA* idna = uts46(be_strict);
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && length > 0) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    std::uint32_t errors = info.errors;
    if (!be_strict) errors &= ~kIgnoredWhenLenient;
    if (errors != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

// ICU rewrites its whole output for every label it converts, so it costs labels x length; long domains
// go to it in pieces of about this size, cut at dots.
constexpr std::size_t kPieceBytes = 2048;

// True when an output label decodes to a right-to-left or Arabic-number character.
bool is_bidi_label(std::string_view label) {
  if (label.size() < 4 || label.substr(0, 4) != "xn--") return false;
  const UIDNA* idna = uts46(false);
  if (idna == nullptr) return false;
  std::string unicode(label.size() * 4 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length =
      uidna_labelToUnicodeUTF8(idna, label.data(), static_cast<int32_t>(label.size()), unicode.data(),
                               static_cast<int32_t>(unicode.size()), &info, &status);
  if (U_FAILURE(status)) return false;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(unicode.data(), i, length, c);
    const UCharDirection dir = u_charDirection(c);
    if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC || dir == U_ARABIC_NUMBER) return true;
  }
  return false;
}

bool has_bidi_label(std::string_view ascii) {
  std::size_t start = 0;
  while (start <= ascii.size()) {
    std::size_t end = ascii.find('.', start);
    if (end == std::string_view::npos) end = ascii.size();
    if (is_bidi_label(ascii.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// The same result as one UTS #46 run over `domain`, in linear time: pieces cut at U+002E are
// independent except for the Bidi rule, which applies to every label once any label is right-to-left.
std::optional<std::string> uts46_to_ascii_in_pieces(std::string_view domain, bool be_strict) {
  std::string out;
  std::vector<std::string_view> left_to_right_pieces;
  bool domain_is_bidi = false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = domain.size();
    if (start + kPieceBytes < domain.size()) end = domain.find('.', start + kPieceBytes);
    if (end == std::string_view::npos) end = domain.size();
    const std::string_view piece = domain.substr(start, end - start);
    if (!piece.empty()) {
      auto ascii = uts46_to_ascii(std::string(piece), be_strict);
      if (!ascii) return std::nullopt;
      if (has_bidi_label(*ascii)) {
        domain_is_bidi = true;
      } else {
        left_to_right_pieces.push_back(piece);
      }
      out.append(*ascii);
    }
    if (end == domain.size()) break;
    out.push_back('.');
    start = end + 1;
  }
  if (domain_is_bidi) {
    // A right-to-left label (U+05D0) appended to a piece makes ICU apply the Bidi rule to all its labels.
    for (std::string_view piece : left_to_right_pieces) {
      if (!uts46_to_ascii(std::string(piece) + ".\xD7\x90", be_strict)) return std::nullopt;
    }
  }
  return out;
}

// The forbidden host code points, C0 controls, "%" and U+007F.
constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return c <= 0x1F || c == 0x7F || c == '%' || detail::is_forbidden_host_code_point(static_cast<char>(c));
}

// For ASCII domains: each byte lowered, 0 for a forbidden domain code point and for non-ASCII bytes.
constexpr std::array<char, 256> kPlainDomainByte = [] {
  std::array<char, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) {
    if (!is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return t;
}();

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  if (!be_strict && !domain.empty()) {
    // The common case, ASCII without forbidden code points, in one pass.
    std::string lowered(domain.size(), '\0');
    std::size_t i = 0;
    for (; i < domain.size(); ++i) {
      const char mapped = kPlainDomainByte[static_cast<unsigned char>(domain[i])];
      if (mapped == 0) break;
      lowered[i] = mapped;
    }
    if (i == domain.size()) return lowered;
  }
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::optional<std::string> result;
  if (ascii && !be_strict) {
    // ASCII domains are lowered as they are, whatever UTS #46 would say about their labels (web
    // compatibility); lowering and the forbidden code point check share one pass.
    if (domain.empty()) return std::nullopt;
    std::string lowered(domain);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      } else if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
        return std::nullopt;
      }
    }
    return lowered;
  } else {
    const std::string scalar_values = detail::to_scalar_values(domain);
    result = scalar_values.size() <= kPieceBytes ? uts46_to_ascii(scalar_values, be_strict)
                                                 : uts46_to_ascii_in_pieces(scalar_values, be_strict);
  }
  if (!result || result->empty()) return std::nullopt;
  for (char c : *result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace lurdek::url

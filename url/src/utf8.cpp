/*
 * Validates UTF-8 and rewrites invalid input with U+FFFD, both by walking it with sequence_length.
 * ASCII bytes take a fast path; for any other byte, sequence_length returns either a well-formed
 * sequence's length or 0, with consumed telling how many bytes one replacement covers.
 * to_valid_utf8 exposes the replacing walk publicly.
 */
#include "utf8.hpp"

#include <cstddef>
#include <cstdint>

#include "lurdek/url/utf8.hpp"

namespace lurdek::url::detail {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `pos`, or 0 with `consumed` set to the maximal invalid subpart.
std::size_t sequence_length(std::string_view in, std::size_t pos, std::size_t& consumed) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(in[i]); };
  const std::uint8_t lead = byte(pos);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t needed = 0;
  std::uint8_t lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    // After E0 the next byte must be A0..BF, which excludes overlong forms; after ED it must be
    // 80..9F, which excludes surrogates.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    // F0 starting at 90 excludes overlong forms; F4 ending at 8F caps code points at U+10FFFF.
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    if (pos + k >= in.size()) return 0;
    const std::uint8_t b = byte(pos + k);
    if (b < lower || b > upper) return 0;
    // Only the first continuation byte has narrowed bounds.
    lower = 0x80;
    upper = 0xBF;
    // Counts the bytes matched so far: for ED A0 80, A0 fails ED's upper bound, consumed stays 1,
    // and each of the three bytes gets its own U+FFFD.
    consumed = k + 1;
  }
  return needed + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view input) {
  std::size_t pos = 0, consumed = 0;
  while (pos < input.size()) {
    if (static_cast<std::uint8_t>(input[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t len = sequence_length(input, pos, consumed);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string to_scalar_values(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  std::size_t pos = 0, consumed = 0;
  while (pos < input.size()) {
    if (static_cast<std::uint8_t>(input[pos]) < 0x80) {
      out.push_back(input[pos++]);
      continue;
    }
    const std::size_t len = sequence_length(input, pos, consumed);
    if (len == 0) {
      out.append(kReplacement);
      pos += consumed;
    } else {
      out.append(input.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

}  // namespace lurdek::url::detail

namespace lurdek::url {

std::string to_valid_utf8(std::string_view input) { return detail::to_scalar_values(input); }

}  // namespace lurdek::url

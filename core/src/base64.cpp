/*
 * Encodes bytes in 3-byte groups of 24 bits, each giving four 6-bit alphabet indices. A final
 * short group gives one character more than its byte count, and only the standard form pads it
 * with "=".
 */
#include "lurdek/core/base64.hpp"

#include <string_view>

namespace lurdek::core {

std::string encode_base64(std::span<const std::uint8_t> bytes, Base64 form) {
  const std::string_view alphabet = form == Base64::standard
                                        ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                        : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  // This reserves the padded length, four characters per started group; the unpadded form needs at
  // most that.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (left > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (left > 2) group |= bytes[i + 2];
    // n input bytes of this group give n + 1 characters.
    const std::size_t characters = left > 2 ? 4 : left + 1;
    // For example, the single byte 0x4D gives the group 0x4D0000 and two characters, indices 19
    // and 16, which are "TQ". The standard form then appends "==".
    for (std::size_t c = 0; c < characters; ++c) text.push_back(alphabet[(group >> (18 - 6 * c)) & 0x3F]);
    if (form == Base64::standard) text.append(4 - characters, '=');
  }
  return text;
}

}  // namespace lurdek::core

#include "lurdek/core/signin.hpp"

#include <openssl/evp.h>

#include <array>

namespace lurdek::core {
namespace {

constexpr std::string_view kBase64UrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool is_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string encode_token(std::span<const std::uint8_t, 32> bytes) {
  std::string text;
  text.reserve(43);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kBase64UrlAlphabet[(group >> shift) & 0x3F]);
  }
  // 32 = 10 * 3 + 2: the last two bytes give three characters and no padding.
  const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
  for (int shift = 18; shift >= 6; shift -= 6) text.push_back(kBase64UrlAlphabet[(group >> shift) & 0x3F]);
  return text;
}

std::optional<std::string> challenge_for(std::string_view verifier) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return encode_token(digest);
}

bool has_bad_token_char(std::string_view text) {
  for (char c : text) {
    if (!is_token_char(c)) return true;
  }
  return false;
}

std::optional<std::string> single_query_value(const url::Url& url, std::string_view key) {
  std::optional<std::string> found;
  for (auto& [name, value] : url.query_pairs()) {
    if (name != key) continue;
    if (found) return std::nullopt;  // a repeated key is ambiguous, so it counts as absent
    found = std::move(value);
  }
  return found;
}

}  // namespace lurdek::core

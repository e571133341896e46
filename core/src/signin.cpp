#include "lurdek/core/signin.hpp"

#include "lurdek/core/base64.hpp"
#include "lurdek/core/sha256.hpp"

namespace lurdek::core {
namespace {

bool is_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string encode_token(std::span<const std::uint8_t, 32> bytes) {
  return encode_base64(bytes, Base64::url_unpadded);
}

std::optional<std::string> challenge_for(std::string_view verifier) {
  const auto digest = sha256(verifier);
  if (!digest) return std::nullopt;
  return encode_token(*digest);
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

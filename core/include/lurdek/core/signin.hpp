#pragma once
// Values of the browser sign-in: the proof-key texts and the checks on the returned link.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lurdek/url/url.hpp"

namespace lurdek::core {

// base64url without "=" of exactly 32 bytes: always 43 characters.
std::string encode_token(std::span<const std::uint8_t, 32> bytes);

// The proof-key challenge: encode_token(SHA-256(verifier)); none only when the digest cannot be computed.
std::optional<std::string> challenge_for(std::string_view verifier);

// True when any byte lies outside "A"-"Z", "a"-"z", "0"-"9", "-" and "_"; false for the empty text.
bool has_bad_token_char(std::string_view text);

// The decoded value of the one query pair whose decoded key equals key; none when absent or repeated.
std::optional<std::string> single_query_value(const url::Url& url, std::string_view key);

}  // namespace lurdek::core

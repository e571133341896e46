/*
 * Tests the sign-in helpers: token encoding, the challenge derived from a token, the token
 * alphabet check and the reader of a single query value. Encoding is checked against the RFC
 * example, against fixed byte arrays with known output, and against an OpenSSL-based reference for
 * 256 generated byte patterns. The query reader runs over a table of queries appended to a fixed
 * sign-in URL, each parsed by the shared test helper.
 */
#include "lurdek/core/signin.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <string>

#include "test_support.hpp"

namespace lurdek::core {
namespace {

using testing::parsed;

// The proof-key example of RFC 7636, appendix B.
constexpr std::array<std::uint8_t, 32> kRfcVerifierBytes = {
    116, 24,  223, 180, 151, 153, 224, 37,  79, 250, 96, 125, 216, 173, 187, 186,
    22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,  88,  83,  132, 141, 121};

// OpenSSL's standard base64 turned into the URL-safe form, as an independent reference.
std::string reference_base64url(const std::array<std::uint8_t, 32>& bytes) {
  // Standard base64 of 32 bytes takes 44 characters (11 groups of 4), and EVP_EncodeBlock adds a
  // terminating NUL, hence 45.
  std::array<unsigned char, 45> out{};
  // The returned length excludes the NUL, so text holds the 44 characters, the last of them one
  // '=' pad.
  const int length = EVP_EncodeBlock(out.data(), bytes.data(), static_cast<int>(bytes.size()));
  std::string text(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  // find_last_not_of gives the index of the last non-pad character, so +1 keeps it; the
  // 44-character form shrinks to the 43 that encode_token must produce.
  text.erase(text.find_last_not_of('=') + 1);
  return text;
}

// The challenge is checked on the RFC's verifier text, so both halves of the proof-key example are
// covered.
TEST(EncodeToken, MatchesTheRfcExample) {
  EXPECT_EQ(encode_token(kRfcVerifierBytes), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(challenge_for("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(EncodeToken, IsUrlSafeBase64WithoutPadding) {
  std::array<std::uint8_t, 32> bytes{};
  EXPECT_EQ(encode_token(bytes), std::string(43, 'A'));
  bytes.fill(0xFF);
  // 32 bytes are 256 bits: 42 characters carry 252 of them, and the 43rd carries the last 4 bits
  // padded with two zero bits, which for 0xFF gives 111100, the value 60, written as '8'.
  EXPECT_EQ(encode_token(bytes), std::string(42, '_') + "8");
  // Every byte value at every position, compared with the reference encoder.
  for (unsigned seed = 0; seed < 256; ++seed) {
    // 31 is odd, so seed * 31 runs through every value mod 256 as seed does; each position
    // therefore sees every byte value over the loop, and i * 97 keeps neighbouring positions
    // different.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + i * 97);
    const std::string token = encode_token(bytes);
    // ASSERT stops at the first mismatching pattern, and the seed in the message identifies it.
    ASSERT_EQ(token, reference_base64url(bytes)) << seed;
    ASSERT_EQ(token.size(), 43u);
    ASSERT_FALSE(has_bad_token_char(token)) << token;
  }
}

TEST(ChallengeFor, IsTheTokenOfTheSha256Digest) {
  // SHA-256 of the empty text, e3b0c442..., written as a token.
  EXPECT_EQ(challenge_for(""), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
  // Distinct inputs must give distinct challenges, so the result is not a constant.
  EXPECT_NE(challenge_for("a"), challenge_for("b"));
}

TEST(HasBadTokenChar, AcceptsOnlyTheUrlSafeAlphabet) {
  EXPECT_FALSE(has_bad_token_char(""));
  EXPECT_FALSE(has_bad_token_char("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"));
  // Each text adds exactly one character outside the alphabet to otherwise valid ones; "ä" is two
  // bytes above 0x7F in UTF-8.
  for (std::string_view text : {"a=", "a b", "a.b", "a+b", "a/b", "ä", "a\n", "~", "%41"}) {
    EXPECT_TRUE(has_bad_token_char(text)) << text;
  }
  // Built with an explicit length because a plain literal would end at the embedded NUL.
  EXPECT_TRUE(has_bad_token_char(std::string("a\0b", 3)));
  // A lone 0xFF byte is no valid UTF-8 and no token character.
  EXPECT_TRUE(has_bad_token_char("\xFF"));
}

TEST(SingleQueryValue, ReadsAKeyThatOccursOnce) {
  struct Case {
    std::string query;
    std::optional<std::string> value;
  };
  // A value is returned only when the key occurs exactly once: repeats fail even with equal values
  // or without '='. Keys are percent-decoded and compared case-sensitively, '+' reads as a space,
  // only the first '=' splits, empty pairs are skipped, undecodable bytes become U+FFFD and the
  // fragment is never read.
  const Case cases[] = {
      {"?code=abc", "abc"},
      {"?code=a%2Bb", "a+b"},
      {"?code=a+b", "a b"},
      {"?code=a=b", "a=b"},
      {"?code", ""},
      {"?code=", ""},
      {"?code=1&code=2", std::nullopt},
      {"?code=1&code=1", std::nullopt},
      {"?code=1&code", std::nullopt},
      {"?x=1", std::nullopt},
      {"", std::nullopt},
      {"?", std::nullopt},
      {"?%63ode=v", "v"},
      {"?Code=v", std::nullopt},
      {"?code%3Dv", std::nullopt},
      {"?&&code=v&", "v"},
      {"?&code=v&&x=1&", "v"},
      {"?codex=1&code=v&xcode=2", "v"},
      {"?code=%FF", "\xEF\xBF\xBD"},
      {"?code=v#code=w", "v"},
      {"?x=1#&code=2", std::nullopt},
  };
  for (const Case& c : cases) {
    // An unparseable case URL records a failure inside parsed and is then read as an empty URL.
    EXPECT_EQ(single_query_value(parsed("zuvodazi://anmeldung" + c.query), "code"), c.value) << c.query;
  }
}

}  // namespace
}  // namespace lurdek::core

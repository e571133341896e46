// application/x-www-form-urlencoded reading and writing.

#include <gtest/gtest.h>

#include "lurdek/url/url.hpp"

namespace lurdek::url {
namespace {

// Empty pieces between "&" vanish, a piece without "=" gets an empty value, only the first "="
// splits, and invalid UTF-8 after decoding becomes U+FFFD.
TEST(ParseFormUrlencoded, SplitsDecodesAndSkipsEmptyPieces) {
  const struct {
    const char* input;
    std::vector<QueryPair> expected;
  } cases[] = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a+b=c+d", {{"a b", "c d"}}},
      {"plus=%2B&space=%20", {{"plus", "+"}, {"space", " "}}},
      {"&&a=1&&", {{"a", "1"}}},
      {"", {}},
      {"flag", {{"flag", ""}}},
      {"=value", {{"", "value"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"x=%C3%A4%", {{"x", "\xC3\xA4%"}}},
      {"bad=%FF%C3", {{"bad", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},                 // invalid UTF-8 after decoding
      {"bad=%ED%A0%80", {{"bad", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},  // an encoded surrogate
      {"raw=\xC3", {{"raw", "\xEF\xBF\xBD"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // SCOPED_TRACE names the input whose case failed.
    EXPECT_EQ(parse_form_urlencoded(c.input), c.expected);
  }
}

TEST(SerializeFormUrlencoded, EncodesWithTheFormSet) {
  // Among this punctuation only "*", "-", "." and "_" stay unencoded; a blank becomes "+", and "+"
  // itself becomes %2B.
  EXPECT_EQ(serialize_form_urlencoded({{"a b", "c+d"}, {"*-._", "!'()~"}, {"", ""}}),
            "a+b=c%2Bd&*-._=%21%27%28%29%7E&=");
  EXPECT_EQ(serialize_form_urlencoded({{"\xC3\xA4", "&=/?#%"}}), "%C3%A4=%26%3D%2F%3F%23%25");
  // The invalid byte is replaced by U+FFFD before encoding, so its three UTF-8 bytes appear
  // escaped.
  EXPECT_EQ(serialize_form_urlencoded({{"bad", "\xFF"}}), "bad=%EF%BF%BD");
  EXPECT_EQ(serialize_form_urlencoded({}), "");
}

TEST(SerializeFormUrlencoded, RoundTripsThroughParsing) {
  const std::vector<QueryPair> pairs = {
      {"redirect_uri", "zuvodazi://Anmeldung/cb?x=1&y=2"},
      {"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
      {"scope", "openid profile"},
      {"name", "M\xC3\xBCller & S\xC3\xB6hne+Co"},
      {"empty", ""},
      {"", "no name"},
  };
  // Reserved characters, blanks, "+", non-ASCII text, and empty names and values must all come
  // back unchanged.
  EXPECT_EQ(parse_form_urlencoded(serialize_form_urlencoded(pairs)), pairs);
}

}  // namespace
}  // namespace lurdek::url

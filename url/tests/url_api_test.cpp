// The Url helpers beyond parsing: stripping, query pairs, component views.

#include <gtest/gtest.h>

#include "lurdek/url/url.hpp"

namespace lurdek::url {
namespace {

// Records a failed parse as a test failure without stopping the test, then returns a default Url
// so the caller can go on; later checks on that default fail too, under the same input.
Url must_parse(std::string_view text) {
  auto url = parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url{});
}

TEST(UrlWithoutQueryAndFragment, DropsBothAndKeepsTheRest) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"https://u:p@firma.example:8443/a/b?x=1#frag", "https://u:p@firma.example:8443/a/b"},
      {"https://firma.example/?#", "https://firma.example/"},
      {"https://firma.example/a#only-fragment", "https://firma.example/a"},
      {"about:blank?x=1#y", "about:blank"},
      {"file:///C:/x?y", "file:///C:/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Stripping keeps scheme, userinfo, host, port and path byte for byte; the second case shows
    // that an empty query and fragment, present as "?#", are dropped too, not only non-empty ones.
    const Url stripped = must_parse(c.input).without_query_and_fragment();
    EXPECT_EQ(stripped.href(), c.expected);
    EXPECT_FALSE(stripped.query().has_value());
    EXPECT_FALSE(stripped.fragment().has_value());
    // Comparing with a fresh parse of the expected text checks the whole Url value, not only its
    // serialisation, so the stripped copy must hold no leftover query or fragment state.
    EXPECT_EQ(stripped, must_parse(c.expected));
  }
}

TEST(UrlAppendQueryPairs, CreatesOrExtendsTheQueryBeforeTheFragment) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"https://firma.example/cb", "https://firma.example/cb?code=a+b%26c&state=%C3%A4%2B%3D"},
      {"https://firma.example/cb?", "https://firma.example/cb?code=a+b%26c&state=%C3%A4%2B%3D"},
      {"https://firma.example/cb?x=1", "https://firma.example/cb?x=1&code=a+b%26c&state=%C3%A4%2B%3D"},
      {"https://firma.example/cb?x=1#top",
       "https://firma.example/cb?x=1&code=a+b%26c&state=%C3%A4%2B%3D#top"},
      {"https://firma.example/cb#top", "https://firma.example/cb?code=a+b%26c&state=%C3%A4%2B%3D#top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Url url = must_parse(c.input);
    // Each value is form-encoded: in "a b&c" the space becomes '+' and '&' becomes %26, while in
    // the second value each non-ASCII byte becomes a %XX escape and '+' and '=' are escaped so
    // they read back as data. An empty existing query ("cb?") gets no leading '&', a non-empty one
    // does, and a fragment stays after the new pairs.
    url.append_query_pairs({{"code", "a b&c"}, {"state", "\xC3\xA4+="}});
    EXPECT_EQ(url.href(), c.expected);
    // The offsets must still describe the new text.
    const Url reparsed = must_parse(url.href());
    EXPECT_EQ(url.query(), reparsed.query());
    EXPECT_EQ(url.fragment(), reparsed.fragment());
    EXPECT_EQ(url.pathname(), reparsed.pathname());
    // query_pairs decodes what append_query_pairs wrote; the size check guards the index below,
    // and the appended pairs must come last and in the given order, after any existing x=1.
    const std::vector<QueryPair> pairs = url.query_pairs();
    ASSERT_GE(pairs.size(), 2u);
    EXPECT_EQ(pairs[pairs.size() - 2], (QueryPair{"code", "a b&c"}));
    EXPECT_EQ(pairs.back(), (QueryPair{"state", "\xC3\xA4+="}));
  }
}

TEST(UrlAppendQueryPairs, NoPairsLeavesTheUrlAlone) {
  Url url = must_parse("https://firma.example/cb");
  // An empty list must not add a bare '?', so the query stays absent rather than becoming present
  // and empty.
  url.append_query_pairs({});
  EXPECT_EQ(url.href(), "https://firma.example/cb");
  EXPECT_FALSE(url.query().has_value());
}

TEST(UrlQueryPairs, AbsentQueryGivesNoPairs) {
  EXPECT_TRUE(must_parse("https://firma.example/").query_pairs().empty());
  EXPECT_EQ(must_parse("https://firma.example/?a=1&b").query_pairs(),
            (std::vector<QueryPair>{{"a", "1"}, {"b", ""}}));
}

TEST(UrlComponents, ViewsMatchTheSerialisation) {
  // The scheme is lowercased while the userinfo keeps its case; the IPv6 host view includes its
  // brackets, and 8443, not the scheme's default, is kept in port().
  const Url url = must_parse("HTTPS://User:Pass@[::1]:8443/p/q?x=1#f");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "User");
  EXPECT_EQ(url.password(), "Pass");
  EXPECT_EQ(url.host(), "[::1]");
  EXPECT_EQ(url.host_kind(), HostKind::IPv6);
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.path(), "/p/q");
  EXPECT_EQ(url.query(), "x=1");
  EXPECT_EQ(url.fragment(), "f");
  EXPECT_TRUE(url.is_special());
  EXPECT_FALSE(url.has_opaque_path());

  // Without "//" after the scheme there is no authority, so the host is absent and everything
  // after the colon is the opaque path.
  const Url opaque = must_parse("mailto:a@b.example");
  EXPECT_FALSE(opaque.host().has_value());
  EXPECT_EQ(opaque.host_kind(), HostKind::None);
  EXPECT_TRUE(opaque.has_opaque_path());
  EXPECT_EQ(opaque.path(), "a@b.example");

  const Url empty_host = must_parse("file:///etc/hosts");
  EXPECT_EQ(empty_host.host(), "");
  EXPECT_EQ(empty_host.host_kind(), HostKind::Empty);

  // An empty query and fragment are present but read as "" through the getters.
  const Url empties = must_parse("https://a.example/?#");
  // Comparing an optional with "" is true only when it holds a value, so these two lines also
  // prove the query and fragment are present.
  EXPECT_EQ(empties.query(), "");
  EXPECT_EQ(empties.fragment(), "");
  EXPECT_EQ(empties.search(), "");
  EXPECT_EQ(empties.hash(), "");
}

TEST(UrlHostKinds, FollowTheParsedHost) {
  // A special scheme turns a hex or shortened dotted host into IPv4, while the non-special scheme
  // keeps a named host as Opaque; "///" gives an empty host and no "//" gives none.
  const struct {
    const char* input;
    HostKind kind;
  } cases[] = {
      {"https://firma.example/", HostKind::Domain}, {"https://0x7F.1/", HostKind::IPv4},
      {"https://[1::]/", HostKind::IPv6},           {"zuvodazi://Anmeldung/", HostKind::Opaque},
      {"zuvodazi:///x", HostKind::Empty},           {"zuvodazi:x", HostKind::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(must_parse(c.input).host_kind(), c.kind);
  }
}

TEST(UrlParse, RelativeToABaseAndRejectsWithoutOne) {
  const Url base = must_parse("https://firma.example/a/b/c?q#f");
  // "../d" against /a/b/c drops the last segment c, then ".." drops b, giving /a/d; the base's
  // query and fragment are not carried into a path-relative result.
  EXPECT_EQ(parse("../d", &base)->href(), "https://firma.example/a/d");
  EXPECT_EQ(parse("//other.example/x", &base)->href(), "https://other.example/x");
  // "?n" keeps the base path, replaces the query and drops the fragment; an empty input keeps
  // everything except the fragment.
  EXPECT_EQ(parse("?n", &base)->href(), "https://firma.example/a/b/c?n");
  EXPECT_EQ(parse("", &base)->href(), "https://firma.example/a/b/c?q");
  EXPECT_FALSE(parse("../d").has_value());
  EXPECT_FALSE(parse("").has_value());
}

TEST(UrlParse, InvalidUtf8IsEncodedAsReplacementCharacters) {
  const struct {
    const char* input;
    const char* expected;  // none: failure
  } cases[] = {
      {"https://a.example/\xFF?\xC3#\xED\xA0\x80",
       "https://a.example/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://a.example/\xF0\x9F\x98",
       "https://a.example/%EF%BF%BD"},  // a truncated sequence is one U+FFFD
      {"https://\xC0\x80@a.example/", "https://%EF%BF%BD%EF%BF%BD@a.example/"},
      {"sc://\xFE/", "sc://%EF%BF%BD/"},
      {"sc:\xE0\x80x", "sc:%EF%BF%BD%EF%BF%BDx"},
      // Decoded before tabs and newlines go: they split a sequence instead of joining its pieces.
      {"http://h/\xC2\t\x80", "http://h/%EF%BF%BD%EF%BF%BD"},
      {"http://h/\xE2\x82\n\xAC", "http://h/%EF%BF%BD%EF%BF%BD"},
      {"http://h/\xE2\r\n\x82\xAC", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://h/\xE2\x82\xAC\t\xC3\xA4", "http://h/%E2%82%AC%C3%A4"},
      {"https://\xFF.example/", nullptr},
      {"https://%FF.example/", nullptr},
  };
  // Each byte that cannot be decoded, or a cut-off sequence, becomes one U+FFFD serialised as
  // %EF%BF%BD: in the CR LF case the lead byte stands alone and each of the two trailing bytes
  // gives its own, three in all. A special-scheme domain instead fails, whether the bad byte is
  // raw or percent-escaped, while the non-special "sc" host is percent-encoded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse(c.input);
    if (c.expected == nullptr) {
      EXPECT_FALSE(url.has_value());
    } else {
      ASSERT_TRUE(url.has_value());
      EXPECT_EQ(url->href(), c.expected);
    }
  }
}

TEST(DomainToAscii, AppliesUts46AndTheForbiddenCodePointCheck) {
  // Uppercase is mapped to lowercase before Punycode, so the non-ASCII label becomes an xn--
  // label; a space, '%', an empty input, a lone joiner and invalid UTF-8 each fail the whole call.
  EXPECT_EQ(domain_to_ascii("M\xC3\x9CLLER.example"), "xn--mller-kva.example");
  EXPECT_EQ(domain_to_ascii("Firma.EXAMPLE"), "firma.example");
  EXPECT_FALSE(domain_to_ascii("firma gmbh").has_value());
  EXPECT_FALSE(domain_to_ascii("").has_value());
  EXPECT_FALSE(domain_to_ascii("a%b").has_value());
  EXPECT_FALSE(domain_to_ascii("\xE2\x80\x8D.example").has_value());  // a lone joiner
  EXPECT_FALSE(domain_to_ascii("\xFF.example").has_value());          // invalid UTF-8 reads as U+FFFD
  // Strict mode also applies the STD3 rules and the DNS lengths.
  EXPECT_FALSE(domain_to_ascii("a_b.example", true).has_value());
  // Only when the second argument is true does the underscore fail the STD3 rules.
  EXPECT_EQ(domain_to_ascii("a_b.example", false), "a_b.example");
}

// Long domains go to ICU in pieces; the result must not depend on where they are cut.
TEST(DomainToAscii, LongDomainsGiveTheSameResultAsShortOnes) {
  std::string domain, expected;
  // Repeating labels until past 10000 bytes forces several pieces, and each repetition has a known
  // ASCII form, so the expected text grows in step.
  while (domain.size() < 10000) {
    domain += "M\xC3\xBCller.Ab.";
    expected += "xn--mller-kva.ab.";
  }
  EXPECT_EQ(domain_to_ascii(domain + "de"), expected + "de");
  EXPECT_EQ(domain_to_ascii(domain + "de."), expected + "de.");
  EXPECT_EQ(domain_to_ascii(domain + "\xD7\x90"), expected + "xn--4db");

  // Once any label is right-to-left, every label must keep the Bidi rule, however far apart they are.
  const std::string digit_first = "0a." + domain;
  // A label starting with a digit passes while every label is left-to-right; one right-to-left
  // label at the far end, raw or already in xn-- form, must fail it across more than 10000 bytes,
  // just as the short domain does.
  EXPECT_EQ(domain_to_ascii(digit_first + "de"), "0a." + expected + "de");
  EXPECT_FALSE(domain_to_ascii(digit_first + "\xD7\x90").has_value());
  EXPECT_FALSE(domain_to_ascii(digit_first + "xn--4db").has_value());
  EXPECT_FALSE(domain_to_ascii("0a.\xD7\x90").has_value());

  // Failures anywhere still fail the whole domain.
  EXPECT_FALSE(domain_to_ascii(domain + "\xE2\x80\x8D.de").has_value());
  EXPECT_FALSE(domain_to_ascii(domain + "a%b").has_value());
}

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
  // A trailing '%', a non-hex pair and a cut-off escape stay literal; lowercase hex decodes too,
  // and the result is raw bytes, so %ff yields a byte that is not valid UTF-8 on its own.
  EXPECT_EQ(percent_decode("a%20b%2Fc%"), "a b/c%");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%C3%BC%ff"), "\xC3\xBC\xFF");
}

}  // namespace
}  // namespace lurdek::url

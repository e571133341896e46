#include "lurdek/core/address.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace lurdek::core {
namespace {

using testing::parsed;
using testing::T;

struct AddressCase {
  std::string input;
  std::optional<AddressError> error;      // set: the check must fail with this kind
  std::string canonical;                  // else: the canonical address
  std::optional<std::string> start = {};  // and the start page, if any
};

AddressCase ok(std::string input, std::string canonical, std::optional<std::string> start = {}) {
  return {std::move(input), std::nullopt, std::move(canonical), std::move(start)};
}
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

AddressCase fails(std::string input, AddressError error) { return {std::move(input), error, "", {}}; }

TEST(NormalizeAddress, FollowsTheRule) {
  const std::string firma = "https://firma." + T + "/";
  const AddressCase cases[] = {
      // short names
      ok(" Firma ", firma),
      ok("FIRMA", firma),
      ok("firma", firma),
      ok("123", "https://123." + T + "/"),
      ok("\xE3\x80\x80\tfirma\xC2\xA0\n", firma),
      ok(std::string(63, 'a'), "https://" + std::string(63, 'a') + "." + T + "/"),
      fails(std::string(64, 'a'), AddressError::NotTrusted),
      fails("", AddressError::Empty),
      fails(" \t \t", AddressError::Empty),
      fails("\xE3\x80\x80", AddressError::Empty),
      fails("Firma GmbH", AddressError::Invalid),
      fails("firma_1", AddressError::NotTrusted),
      fails("-firma", AddressError::NotTrusted),
      fails("müller", AddressError::NotTrusted),
      // full addresses
      ok("firma." + T, firma),
      ok("firma." + T + "/chat", firma, "https://firma." + T + "/chat"),
      ok("https://Firma." + T + "/chat?x=1#y", firma, "https://firma." + T + "/chat?x=1#y"),
      // only scheme and host are lower-cased: path, query and fragment keep their case
      ok("https://Firma." + T + "/Chat?X=1", firma, "https://firma." + T + "/Chat?X=1"),
      ok("FIRMA." + upper(T) + "/Chat?X=1#Y", firma, "https://firma." + T + "/Chat?X=1#Y"),
      ok("HTTPS://FIRMA." + upper(T), firma),
      ok("https://firma." + T + "/", firma),
      ok("https://firma." + T, firma),
      ok("https://firma." + T + "/?", firma, "https://firma." + T + "/?"),
      ok("https://firma." + T + "/#", firma, "https://firma." + T + "/#"),
      ok("https://firma." + T + ":443/", firma),
      ok("https://müller." + T + "/", "https://xn--mller-kva." + T + "/"),
      fails("https://firma." + T + ":8443/", AddressError::NotTrusted),
      fails("http://firma." + T, AddressError::NotHttps),
      fails("a://b", AddressError::NotHttps),
      fails("https://", AddressError::Invalid),
      fails("://", AddressError::Invalid),
      fails("https://user@firma." + T + "/", AddressError::Invalid),
      fails("https://user:geheim@firma." + T + "/", AddressError::Invalid),
      fails("https://:geheim@firma." + T + "/", AddressError::Invalid),
      fails("https://a.b." + T + "/", AddressError::NotTrusted),
      fails("https://" + T + "/", AddressError::NotTrusted),
      fails("https://." + T + "/", AddressError::NotTrusted),
      fails("https://firma" + T + "/", AddressError::NotTrusted),
      // the order of the checks: scheme before user, user before port, port before host
      fails("ftp://user@firma." + T + "/", AddressError::NotHttps),
      fails("https://user@other.example:8443/", AddressError::Invalid),
      fails("https://other.example:8443/", AddressError::NotTrusted),
      // hosts that only look like the suffix
      fails("https://firma." + T + "@other.example/", AddressError::Invalid),
      fails("https://firma." + T + "x/", AddressError::NotTrusted),
      fails("https://firma." + T + ".other.example/", AddressError::NotTrusted),
      fails("https://firma." + T + "./", AddressError::NotTrusted),
      fails("https://127.0.0.1/", AddressError::NotTrusted),
      fails("https://[::1]/", AddressError::NotTrusted),
      // a backslash ends the host of an https URL, so the host stays firma.T
      ok("https://firma." + T + "\\@other.example/", firma, "https://firma." + T + "/@other.example/"),
      fails("https:\\\\firma." + T, AddressError::NotTrusted),
      // percent-encoding in the host is decoded by the parser before the check
      ok("https://%66irma." + T + "/", firma),
      fails("https://firma%2e" + T + "%2fx/", AddressError::Invalid),
      fails("javascript:alert(1)", AddressError::Invalid),
      fails("JaVaScRiPt://alert(1)", AddressError::NotHttps),
      fails(std::string("fir\0ma", 6), AddressError::Invalid),
      fails("\xFF\xFE", AddressError::Invalid),
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.input);
    const auto result = normalize_address(c.input);
    if (c.error) {
      ASSERT_FALSE(result.has_value()) << result->canonical.href();
      EXPECT_EQ(result.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(result.has_value()) << static_cast<int>(result.error());
    EXPECT_EQ(result->canonical.href(), c.canonical);
    ASSERT_EQ(result->start.has_value(), c.start.has_value());
    if (c.start) {
      EXPECT_EQ(result->start->href(), *c.start);
    }
  }
}

// "xn--" labels, well-formed Punycode or not, are DNS labels like any other: never a stop of the program.
TEST(NormalizeAddress, TakesXnLabelsWithoutStopping) {
  for (const std::string& label : std::vector<std::string>{
           "xn--a", "xn--0", "xn--zca", "xn--mller-kva", "xn--ls8h", "xn--1ug", "xn--a-yoc", "xn--xn--a",
           "xn--99999999999999", "xn--a--b", "xn--" + std::string(59, 'z')}) {
    for (const std::string& input : {label, "https://" + label + "." + T + "/", label + "." + T}) {
      const auto result = normalize_address(input);
      ASSERT_TRUE(result.has_value()) << input << " " << static_cast<int>(result.error());
      EXPECT_EQ(result->canonical.href(), "https://" + label + "." + T + "/") << input;
      EXPECT_FALSE(result->start.has_value()) << input;
    }
  }
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-";
  for (const char first : alphabet) {
    for (const char second : alphabet) {
      const std::string label = std::string("XN--") + first + second;
      const auto result = normalize_address(label);
      if (second == '-') {
        EXPECT_FALSE(result.has_value()) << label;
      } else {
        ASSERT_TRUE(result.has_value()) << label;
        const std::string host = "xn--" + std::string{first, second} + "." + T;
        EXPECT_EQ(result->canonical.host(), host);
      }
    }
  }
}

TEST(NormalizeAddress, CanonicalHasOnlySchemeHostAndRootPath) {
  const auto result = normalize_address("https://Firma." + T + "/a/b?c#d");
  ASSERT_TRUE(result.has_value());
  const url::Url& canonical = result->canonical;
  EXPECT_EQ(canonical.scheme(), "https");
  EXPECT_EQ(canonical.host(), "firma." + T);
  EXPECT_EQ(canonical.path(), "/");
  EXPECT_FALSE(canonical.port());
  EXPECT_FALSE(canonical.query());
  EXPECT_FALSE(canonical.fragment());
}

TEST(AddressSentences, AreTheFixedTexts) {
  EXPECT_EQ(sentence(AddressError::Empty), "Bitte geben Sie die Adresse Ihres Stavriks ein.");
  EXPECT_EQ(sentence(AddressError::Invalid), "Das ist keine gültige Adresse.");
  EXPECT_EQ(sentence(AddressError::NotHttps), "Die Adresse muss mit https:// beginnen.");
  EXPECT_EQ(sentence(AddressError::NotTrusted), "Das ist keine Lurdek-AI-Adresse. Sie endet auf ." + T +
                                                    " oder ist der Kurzname Ihres Betriebs.");
}

TEST(IsDnsLabel, AcceptsOnlyLowerCaseLabels) {
  for (std::string_view label : {"a", "firma", "123", "a-b", "xn--mller-kva"}) {
    EXPECT_TRUE(is_dns_label(label)) << label;
  }
  EXPECT_TRUE(is_dns_label(std::string(63, 'z')));
  for (std::string_view label : {"", "-a", "a-", "-", "Firma", "a_b", "a.b", "ä", "a b", "a\n"}) {
    EXPECT_FALSE(is_dns_label(label)) << label;
  }
  EXPECT_FALSE(is_dns_label(std::string(64, 'z')));
  EXPECT_FALSE(is_dns_label(std::string("a\0b", 3)));
}

TEST(LabelBeforeSuffix, NeedsADotDirectlyBeforeTheSuffix) {
  EXPECT_EQ(label_before_suffix("firma." + T), "firma");
  EXPECT_EQ(label_before_suffix("a.b." + T), "a.b");
  EXPECT_EQ(label_before_suffix("." + T), "");
  EXPECT_EQ(label_before_suffix(T), std::nullopt);
  EXPECT_EQ(label_before_suffix("firma" + T), std::nullopt);
  EXPECT_EQ(label_before_suffix("firma." + T + "."), std::nullopt);
  EXPECT_EQ(label_before_suffix("firma." + T + ".example"), std::nullopt);
  EXPECT_EQ(label_before_suffix(""), std::nullopt);
}

TEST(UrlForLabel, BuildsTheCanonicalAddress) {
  EXPECT_EQ(url_for_label("firma").href(), "https://firma." + T + "/");
}

TEST(UrlForLabelDeathTest, StopsOnALabelThatWasNotChecked) {
  EXPECT_DEATH(url_for_label("a b"), "a checked DNS label under the trusted domain is a valid URL");
}

TEST(ResolveAgainst, JoinsOrFallsBackToTheBase) {
  const url::Url base = parsed("https://firma." + T + "/");
  EXPECT_EQ(resolve_against("/chat", base).href(), "https://firma." + T + "/chat");
  EXPECT_EQ(resolve_against("api/v1/desktop/info", base).href(),
            "https://firma." + T + "/api/v1/desktop/info");
  EXPECT_EQ(resolve_against("", base).href(), base.href());
  // Unsafe paths are refused before they get here: a scheme-relative one leaves the Stavrik.
  EXPECT_EQ(resolve_against("//other.example/x", base).href(), "https://other.example/x");
  EXPECT_EQ(resolve_against("https://[::1", base), base);
  EXPECT_EQ(resolve_against("http://a b/", base), base);
}

TEST(IsSafePath, RefusesWhatCouldLeaveTheStavrik) {
  for (std::string_view path : {"/", "/chat", "/a/b?c#d", "/ä"}) EXPECT_TRUE(is_safe_path(path)) << path;
  for (std::string_view path : {"", "chat", "//x", "/a\\b", "\\x", "/\\other.example", " /x", "https://x/"}) {
    EXPECT_FALSE(is_safe_path(path)) << path;
  }
}

}  // namespace
}  // namespace lurdek::core

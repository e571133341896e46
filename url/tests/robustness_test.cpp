// Arbitrary bytes must parse to failure or to a URL whose serialisation reads back as itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "lurdek/url/url.hpp"
#include "url_case.hpp"

namespace lurdek::url {
namespace {

// Checks what every parsed URL must satisfy: parsing its href again gives the same URL, and the
// getters put together give the href back.
void expect_consistent(const Url& url, const std::string& input) {
  SCOPED_TRACE("input \"" + testing::printable(input) + "\"");
  // Reparsing the href must succeed and reproduce it exactly.
  auto again = parse(url.href());
  ASSERT_TRUE(again.has_value()) << "href \"" << testing::printable(url.href()) << "\" fails";
  EXPECT_EQ(again->href(), url.href());
  // Rebuilds the href from the getters in the layout build uses, including the "/." before a
  // hostless "//" path.
  std::string rebuilt = url.protocol();
  if (url.host()) {
    rebuilt += "//";
    // The "@" appears when either part is non-empty, the ":" only with a password.
    if (!url.username().empty() || !url.password().empty()) {
      rebuilt += url.username();
      if (!url.password().empty()) {
        rebuilt += ':';
        rebuilt += url.password();
      }
      rebuilt += '@';
    }
    rebuilt += url.host_and_port();
  } else if (!url.has_opaque_path() && url.path().starts_with("//")) {
    rebuilt += "/.";
  }
  rebuilt += url.pathname();
  if (url.query()) {
    rebuilt += '?';
    rebuilt += *url.query();
  }
  if (url.fragment()) {
    rebuilt += '#';
    rebuilt += *url.fragment();
  }
  EXPECT_EQ(rebuilt, url.href());
}

TEST(UrlRobustness, MutatedWptInputsStayConsistent) {
  std::string error;
  const auto cases =
      testing::load_url_cases(std::string(LURDEK_TESTDATA_DIR) + "/wpt-url/urltestdata.json", error);
  ASSERT_FALSE(cases.empty()) << error;
  // One base is a special URL with userinfo, port, query and fragment; the other is a file URL
  // with a drive letter.
  const Url base = *parse("https://user:pw@firma.example:8443/a/b/c?q#f");
  const Url file_base = *parse("file:///C:/dir/file");
  // The bytes the edits draw from; sizeof minus one leaves out the terminating NUL, while the
  // embedded \x00 can still be drawn.
  const char alphabet[] =
      "/\\?#@:.%[]|^ \t\x00\x7f\xc3\xa4\xff\xed\xa0\x80"
      "09afxAF";
  // A fixed seed makes every run test the same inputs.
  std::mt19937 random(12345);
  for (const auto& c : cases) {
    for (int round = 0; round < 20; ++round) {
      std::string input = c.input;
      // One to four edits, each an insert, erase or overwrite at a random position; erase and
      // overwrite do nothing at the end position.
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        const std::size_t pos = input.empty() ? 0 : random() % (input.size() + 1);
        const char byte = alphabet[random() % (sizeof alphabet - 1)];
        switch (random() % 3) {
          case 0:
            input.insert(pos, 1, byte);
            break;
          case 1:
            if (pos < input.size()) input.erase(pos, 1);
            break;
          default:
            if (pos < input.size()) input[pos] = byte;
            break;
        }
      }
      // Each mutated input is parsed without a base and against both bases, and only successful
      // parses are checked.
      for (const Url* b : {static_cast<const Url*>(nullptr), &base, &file_base}) {
        if (auto url = parse(input, b)) expect_consistent(*url, input);
      }
    }
  }
}

TEST(UrlRobustness, RandomBytesNeverBreakTheParser) {
  std::mt19937 random(777);
  const Url base = *parse("zuvodazi://Anmeldung/x/y");
  for (int i = 0; i < 20000; ++i) {
    std::string input(random() % 40, '\0');
    for (char& ch : input) ch = static_cast<char>(random() % 256);
    if (i % 2 == 0) input.insert(0, i % 4 == 0 ? "https://" : "x:");
    if (auto url = parse(input, i % 3 == 0 ? &base : nullptr)) expect_consistent(*url, input);
  }
}

TEST(UrlRobustness, LongPathologicalInputsParse) {
  const std::size_t n = 1 << 16;
  std::string dots = "https://h.example/";
  while (dots.size() < n) dots += "a/../b/./%2e%2E/";
  // Every dot segment, including the percent-encoded "%2e%2E", cancels out, leaving "/".
  EXPECT_EQ(parse(dots)->pathname(), "/");

  std::string ats = "https://";
  for (std::size_t i = 0; i < n / 2; ++i) ats += "u@";
  ats += "h.example/";
  auto with_ats = parse(ats);
  ASSERT_TRUE(with_ats.has_value());
  EXPECT_EQ(with_ats->hostname(), "h.example");
  // The username is everything before the last "@": n/2 - 1 copies of "u@", each with "@" encoded
  // as the four bytes "%40", plus the final "u".
  EXPECT_EQ(with_ats->username().size(), (n / 2 - 1) * 4 + 1);

  std::string host = "https://";
  for (std::size_t i = 0; i < n / 4; ++i) host += "\xC3\xA4.";
  host += "example/";
  auto long_host = parse(host);
  ASSERT_TRUE(long_host.has_value());
  // Each "ä" label is IDNA-converted, so the host stays valid despite its length.
  EXPECT_TRUE(long_host->hostname().starts_with("xn--4ca.xn--4ca."));

  std::string ipv6 = "http://[" + std::string(n, ':') + "]/";
  // A bracketed host of only colons, and an all-digit host too large for IPv4, are both rejected.
  EXPECT_FALSE(parse(ipv6).has_value());
  std::string number_host = "http://" + std::string(n, '9') + "/";
  EXPECT_FALSE(parse(number_host).has_value());
  std::string port = "http://h:" + std::string(n, '0') + "8/";
  // Leading zeros do not count toward the port's range, so n zeros followed by "8" parse as port
  // 8.
  EXPECT_EQ(parse(port)->port(), 8);
  // Input of only blanks is trimmed to an empty string, which has no scheme.
  EXPECT_FALSE(parse(std::string(n, ' ')).has_value());
}

}  // namespace
}  // namespace lurdek::url

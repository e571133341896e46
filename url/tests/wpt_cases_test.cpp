// Runs every case of the web-platform-tests URL data and our own cases in the same schema.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "lurdek/url/url.hpp"
#include "url_case.hpp"

namespace lurdek::url::testing {

// gtest calls these PrintTo overloads, found next to the case types, when it prints a parameter in
// a message; inputs go through printable so control and non-ASCII bytes stay readable.
void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << "input \"" << printable(c.input) << "\" base ";
  if (c.base) {
    *os << '"' << printable(*c.base) << '"';
  } else {
    *os << "null";
  }
}
void PrintTo(const HostCase& c, std::ostream* os) { *os << "host \"" << printable(c.input) << "\""; }
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << "input \"" << printable(c.input) << "\""; }

namespace {

// The data directory comes from the build as LURDEK_TESTDATA_DIR, with wpt-url/ added for the
// web-platform-tests files.
const std::string kWptDir = std::string(LURDEK_TESTDATA_DIR) + "/wpt-url/";

// Inputs whose expected result needs Unicode data newer than the installed ICU, with the reason.
// A listed case is skipped only while it still differs; every other case must pass.
const std::map<std::string, std::string>& expected_differences() {
  // Built once on first call; the key is the exact input text, so a case is listed only if its
  // input is byte-for-byte the same.
  static const std::map<std::string, std::string> differences = {
      {"look\u180Eout.net", "U+180E is ignored from Unicode 16.0; ICU 72 (Unicode 15.0) disallows it"},
      {"look\u206Bout.net", "U+206B is ignored from Unicode 16.0; ICU 72 (Unicode 15.0) disallows it"},
      {"\u04C0.com", "U+04C0 maps to U+04CF from Unicode 16.0; ICU 72 (Unicode 15.0) disallows it"},
      {"\u2183.com", "U+2183 maps to U+2184 from Unicode 16.0; ICU 72 (Unicode 15.0) disallows it"},
      {"\U0002F868.com", "U+2F868 maps to U+36FC from Unicode 15.1; ICU 72 (Unicode 15.0) disallows it"},
      {"\u1E9E.com", "U+1E9E maps to U+00DF from Unicode 15.1; ICU 72 (Unicode 15.0) maps it to \"ss\""},
      {"\u1E9E.foo.com", "U+1E9E maps to U+00DF from Unicode 15.1; ICU 72 (Unicode 15.0) maps it to \"ss\""},
  };
  return differences;
}

// The loader's error is dropped here; the UrlDataFiles test loads each file again to report it.
template <class Case>
std::vector<Case> load_or_empty(std::vector<Case> (*loader)(const std::string&, std::string&),
                                const std::string& path) {
  std::string error;
  return loader(path, error);
}

// The index keeps names unique when two inputs sanitise alike; only the first 40 bytes are used,
// and anything but an ASCII letter or digit, including every non-ASCII byte, becomes '_', so case
// 3 with input "a.b" is named 3_a_b.
std::string test_name(std::size_t index, const std::string& input) {
  std::string name = std::to_string(index);
  name.push_back('_');
  for (char c : input.substr(0, 40)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name.push_back(alnum ? c : '_');
  }
  return name;
}

// True for a listed expected difference that still differs; such a case is skipped, not passed.
bool skip_if_expected_difference(const std::string& input, bool matches) {
  return !matches && expected_differences().contains(input);
}

class UrlDataTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlDataTest, ParsesAsExpected) {
  const UrlCase& c = GetParam();
  SCOPED_TRACE("input \"" + printable(c.input) + "\"");
  std::optional<Url> base;
  // An unparseable base is a data error, so it aborts this case rather than being treated as no
  // base.
  if (c.base) {
    base = parse(*c.base);
    ASSERT_TRUE(base.has_value()) << "base \"" << printable(*c.base) << "\" does not parse";
  }
  const std::optional<Url> url = parse(c.input, base ? &*base : nullptr);

  // The checks below are run quietly first, so a listed difference can be skipped before any
  // failure is recorded.
  const bool matches = [&] {
    // When failure is expected or parsing failed, the case matches only if both agree.
    if (c.failure || !url) return c.failure == !url;
    // An expected field absent from the data is not checked; the data's host field is compared
    // with host_and_port() and port with port_text().
    return (!c.href || url->href() == *c.href) && (!c.origin || url->origin() == *c.origin) &&
           (!c.protocol || url->protocol() == *c.protocol) &&
           (!c.username || url->username() == *c.username) &&
           (!c.password || url->password() == *c.password) && (!c.host || url->host_and_port() == *c.host) &&
           (!c.hostname || url->hostname() == *c.hostname) && (!c.port || url->port_text() == *c.port) &&
           (!c.pathname || url->pathname() == *c.pathname) && (!c.search || url->search() == *c.search) &&
           (!c.hash || url->hash() == *c.hash);
  }();
  if (skip_if_expected_difference(c.input, matches)) {
    GTEST_SKIP() << expected_differences().at(c.input);
  }

  if (c.failure) {
    // The streamed message is built only when the expectation fails, that is when url holds a
    // value, so the dereference is not reached on a failed parse.
    EXPECT_FALSE(url.has_value()) << "parsed as " << printable(url->href());
    return;
  }
  ASSERT_TRUE(url.has_value()) << "failed to parse";
  if (c.href) {
    EXPECT_EQ(url->href(), *c.href);
  }
  if (c.origin) {
    EXPECT_EQ(url->origin(), *c.origin);
  }
  if (c.protocol) {
    EXPECT_EQ(url->protocol(), *c.protocol);
  }
  if (c.username) {
    EXPECT_EQ(url->username(), *c.username);
  }
  if (c.password) {
    EXPECT_EQ(url->password(), *c.password);
  }
  if (c.host) {
    EXPECT_EQ(url->host_and_port(), *c.host);
  }
  if (c.hostname) {
    EXPECT_EQ(url->hostname(), *c.hostname);
  }
  if (c.port) {
    EXPECT_EQ(url->port_text(), *c.port);
  }
  if (c.pathname) {
    EXPECT_EQ(url->pathname(), *c.pathname);
  }
  if (c.search) {
    EXPECT_EQ(url->search(), *c.search);
  }
  if (c.hash) {
    EXPECT_EQ(url->hash(), *c.hash);
  }
  if (c.search_params) {
    // The query, split into pairs and serialised again as form data, must equal the expected
    // searchParams string.
    EXPECT_EQ(serialize_form_urlencoded(url->query_pairs()), *c.search_params) << "searchParams";
  }
  // The serialisation must read back as itself.
  auto reparsed = parse(url->href());
  ASSERT_TRUE(reparsed.has_value()) << "href does not parse again";
  EXPECT_EQ(reparsed->href(), url->href());
}

std::string url_case_name(const ::testing::TestParamInfo<UrlCase>& info) {
  return test_name(info.index, info.param.input);
}

// Both suites run the same test body; the own-cases file path comes from the build as
// URL_OWN_CASES_FILE.
INSTANTIATE_TEST_SUITE_P(UrlTestData, UrlDataTest,
                         ::testing::ValuesIn(load_or_empty(load_url_cases, kWptDir + "urltestdata.json")),
                         url_case_name);
INSTANTIATE_TEST_SUITE_P(OwnCases, UrlDataTest,
                         ::testing::ValuesIn(load_or_empty(load_url_cases, URL_OWN_CASES_FILE)),
                         url_case_name);

// Hosts are checked the way the web-platform tests do: inside "https://" + host + "/x".
class ToAsciiTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(ToAsciiTest, HostBecomesAscii) {
  const HostCase& c = GetParam();
  SCOPED_TRACE("host \"" + printable(c.input) + "\"");
  const std::optional<Url> url = parse("https://" + c.input + "/x");
  // With no port in the input, host_and_port() and hostname() must both equal the expected host,
  // and the path and full href confirm nothing else changed; an expected failure matches only when
  // parsing fails.
  const bool matches = c.output ? url && url->host_and_port() == *c.output && url->hostname() == *c.output &&
                                      url->pathname() == "/x" && url->href() == "https://" + *c.output + "/x"
                                : !url;
  if (skip_if_expected_difference(c.input, matches)) {
    GTEST_SKIP() << expected_differences().at(c.input);
  }
  if (!c.output) {
    // As above, url is dereferenced only when the expectation fails and so holds a value.
    EXPECT_FALSE(url.has_value()) << "parsed as " << printable(url->href());
    return;
  }
  ASSERT_TRUE(url.has_value()) << "failed to parse";
  EXPECT_EQ(url->host_and_port(), *c.output);
  EXPECT_EQ(url->hostname(), *c.output);
  EXPECT_EQ(url->pathname(), "/x");
  EXPECT_EQ(url->href(), "https://" + *c.output + "/x");
}

INSTANTIATE_TEST_SUITE_P(ToAsciiData, ToAsciiTest,
                         ::testing::ValuesIn(load_or_empty(load_host_cases, kWptDir + "toascii.json")),
                         [](const ::testing::TestParamInfo<HostCase>& info) {
                           return test_name(info.index, info.param.input);
                         });

// Query and fragment both percent-encode these code points as UTF-8.
class PercentEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(PercentEncodingTest, QueryAndFragmentEncodeAsUtf8) {
  const EncodingCase& c = GetParam();
  SCOPED_TRACE("input \"" + printable(c.input) + "\"");
  // The same input goes into the query and the fragment, and both must give the same encoded text
  // after their '?' and '#'.
  const auto url = parse("https://doesnotmatter.invalid/?" + c.input + "#" + c.input);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->search(), "?" + c.utf8_output);
  EXPECT_EQ(url->hash(), "#" + c.utf8_output);
}

INSTANTIATE_TEST_SUITE_P(PercentEncodingData, PercentEncodingTest,
                         ::testing::ValuesIn(load_or_empty(load_encoding_cases,
                                                           kWptDir + "percent-encoding.json")),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                           return test_name(info.index, info.param.input);
                         });

// An unreadable data file would otherwise leave its suite with no cases and nothing failing.
TEST(UrlDataFiles, AreReadAndNotEmpty) {
  for (const std::string& path : {kWptDir + "urltestdata.json", std::string(URL_OWN_CASES_FILE)}) {
    // Each path gets a fresh error string, so the message names only that file's problem.
    std::string error;
    EXPECT_FALSE(load_url_cases(path, error).empty()) << path << ": " << error;
  }
  // One error string serves both loaders here; it is written only when a load fails.
  std::string error;
  EXPECT_FALSE(load_host_cases(kWptDir + "toascii.json", error).empty()) << error;
  EXPECT_FALSE(load_encoding_cases(kWptDir + "percent-encoding.json", error).empty()) << error;
}

}  // namespace
}  // namespace lurdek::url::testing

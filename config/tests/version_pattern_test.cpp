/*
 * Table-driven tests of the config rules for semantic versions and window patterns. Each test
 * walks a table of inputs and expected outcomes and puts the input into every failure message. The
 * malformed-pattern test also checks that parse_window_pattern and glob_matches refuse the same
 * patterns.
 */
#include <gtest/gtest.h>

#include "glob.hpp"
#include "lurdek/config/app_context.hpp"

namespace lurdek::config {
namespace {

TEST(SemanticVersion, ParsesOnlyWellFormedVersions) {
  struct Row {
    std::string_view text;
    bool ok;
    std::uint64_t major, minor, patch;
    std::string_view pre, build;
  };
  // These rows cover several rules. Core numbers and numeric pre-release identifiers may not have
  // leading zeros, though build metadata may. Identifiers may not be empty and take only letters,
  // digits and hyphens. Exactly three core parts are needed, with no prefix or surrounding space.
  // A 20-digit major part is refused because it exceeds the range of std::uint64_t.
  const Row rows[] = {
      {"0.1.0", true, 0, 1, 0, "", ""},
      {"10.20.30", true, 10, 20, 30, "", ""},
      {"1.0.0-alpha.1+build.5", true, 1, 0, 0, "alpha.1", "build.5"},
      {"1.0.0-0.3.7", true, 1, 0, 0, "0.3.7", ""},
      {"1.0.0+001", true, 1, 0, 0, "", "001"},  // leading zeros are fine in build metadata
      {"1.0.0-x-y", true, 1, 0, 0, "x-y", ""},
      {"1.0", false, 0, 0, 0, "", ""},
      {"1.0.0.0", false, 0, 0, 0, "", ""},
      {"01.0.0", false, 0, 0, 0, "", ""},
      {"1.0.0-01", false, 0, 0, 0, "", ""},
      {"1.0.0-", false, 0, 0, 0, "", ""},
      {"1.0.0+", false, 0, 0, 0, "", ""},
      {"1.0.0-a..b", false, 0, 0, 0, "", ""},
      {"1.0.0-a_b", false, 0, 0, 0, "", ""},
      {"v1.0.0", false, 0, 0, 0, "", ""},
      {" 1.0.0", false, 0, 0, 0, "", ""},
      {"1..0", false, 0, 0, 0, "", ""},
      {"", false, 0, 0, 0, "", ""},
      {"99999999999999999999.0.0", false, 0, 0, 0, "", ""},
  };
  for (const auto& row : rows) {
    const auto version = parse_semantic_version(row.text);
    // ASSERT ends the test at the first mismatch, so error() and -> below are only reached in the
    // state the row expects.
    ASSERT_EQ(version.has_value(), row.ok) << row.text;
    if (!row.ok) {
      // A refused input must be quoted verbatim inside the error text.
      EXPECT_NE(version.error().find(std::string(row.text)), std::string::npos);
      continue;
    }
    EXPECT_EQ(version->major, row.major) << row.text;
    EXPECT_EQ(version->minor, row.minor) << row.text;
    EXPECT_EQ(version->patch, row.patch) << row.text;
    EXPECT_EQ(version->pre_release, row.pre) << row.text;
    EXPECT_EQ(version->build_metadata, row.build) << row.text;
  }
}

TEST(WindowPattern, GlobMatchesWholeLabels) {
  struct Row {
    std::string_view pattern, label;
    bool match;
  };
  // These rows pin down the matching rules. Matching is case-sensitive and covers the whole label.
  // "*" matches any run, the empty one included, while "?" matches exactly one character. Brackets
  // take sets, ranges and "!" negation, and a "]" placed first is literal. A backslash escapes the
  // next character.
  const Row rows[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"*", "", true},
      {"ansicht-*", "ansicht-1", true},
      {"ansicht-*", "ansicht", false},
      {"*-1", "ansicht-1", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"**", "anything", true},
      {"[]]", "]", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(glob_matches(row.pattern, row.label), row.match) << row.pattern << " vs " << row.label;
  }
}

TEST(WindowPattern, RefusesMalformedPatterns) {
  EXPECT_TRUE(parse_window_pattern("main").has_value());
  EXPECT_TRUE(matches(*parse_window_pattern("main"), "main"));
  // The bad patterns are an unclosed bracket, an unclosed negated or range bracket, and a trailing
  // backslash. Each is refused by parse_window_pattern, and glob_matches returns false even when
  // the text is the pattern itself.
  for (const auto bad : {"[main", "main\\", "[!", "a[b-"}) {
    EXPECT_FALSE(parse_window_pattern(bad).has_value()) << bad;
    EXPECT_FALSE(glob_matches(bad, bad)) << bad;
  }
}

}  // namespace
}  // namespace lurdek::config

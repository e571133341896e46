#include "lurdek/core/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lurdek::core {
namespace {

// Only the minimum is set; every other field keeps its default, so the check depends on this one
// value.
DesktopInfo needing(std::string minimum) {
  DesktopInfo info;
  info.minimum_app_version = std::move(minimum);
  return info;
}

// The installed version appears fixed in the expected text; the minimum is inserted as given.
std::string update_sentence(std::string_view minimum) {
  return "Ihr Stavrik braucht eine neuere Version dieses Programms (mindestens " + std::string(minimum) +
         ", installiert ist 0.1.0). Bitte laden Sie die aktuelle Version herunter.";
}

TEST(CheckMinVersion, AsksForAnUpdateOnlyWhenTheStavrikNeedsANewerProgram) {
  struct Case {
    std::string minimum;
    bool update;
  };
  const Case cases[] = {
      {"0.1.0", false},
      {"0.1", false},
      {"0.1.0.0", false},
      {"0.0.9", false},
      {"0", false},
      {"", false},
      {"0.1.1", true},
      {"0.2", true},
      {"1", true},
      {"+1.0", true},
      {"0.1.0.1", true},
      {"V2.0", false},
      {"0.1.0-beta", false},
      {"0.1.-1", false},
      {"0.1.+2", true},
      {"0.1.++2", false},
      {"0. 2", false},
      {"0.1.18446744073709551616", false},
      {"0.18446744073709551615", true},
      {"0.1.0.18446744073709551615", true},
      {"\xE3\x80\x80"
       "0.2\xC2\xA0",
       true},
      {"\xFF", false},
      {std::string("0.2\0", 4), false},
  };
  for (const Case& c : cases) {
    // A case expecting no update must give nullopt, not an empty sentence.
    const std::optional<std::string> result = check_min_version(needing(c.minimum));
    if (c.update) {
      EXPECT_EQ(result, update_sentence(c.minimum)) << c.minimum;
    } else {
      EXPECT_EQ(result, std::nullopt) << c.minimum;
    }
  }
}

TEST(CheckMinVersion, QuotesTheVersionAsReceived) {
  // The spaces reach the sentence: trimming only affects the comparison, not the quoted text.
  EXPECT_EQ(check_min_version(needing(" 0.2 ")), update_sentence(" 0.2 "));
}

TEST(VersionParts, CountsEveryPartAndZeroesWhatIsNoNumber) {
  using Parts = std::vector<std::uint64_t>;
  struct Case {
    std::string version;
    Parts parts;
  };
  const Case cases[] = {
      {"0.1.0", {0, 1, 0}},
      {"", {0}},
      {" ", {0}},
      {".", {0, 0}},
      {"1..2.", {1, 0, 2, 0}},
      {"+7", {7}},
      {"007", {7}},
      {"+", {0}},
      {"-", {0}},
      {"-1", {0}},
      {"++1", {0}},
      {"1+", {0}},
      {"1 .2", {0, 2}},
      {" 1.2\t", {1, 2}},
      {"1a.2", {0, 2}},
      {"18446744073709551615", {18446744073709551615u}},
      {"18446744073709551616", {0}},
      {"99999999999999999999999", {0}},
      {"\xD9\xA1", {0}},  // an Arabic-Indic digit is no decimal digit here
  };
  // Every text yields at least one part: an empty or all-space text gives {0}, and each '.' adds
  // one more.
  for (const Case& c : cases) EXPECT_EQ(version_parts(c.version), c.parts) << c.version;
}

}  // namespace
}  // namespace lurdek::core

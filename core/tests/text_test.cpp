#include "lurdek/core/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lurdek::core {
namespace {

TEST(Trim, RemovesEveryWhiteSpaceCharacterAtBothEndsOnly) {
  // Every White_Space character, in UTF-8, on both sides of a text with one of them inside.
  const std::string all_white_space =
      "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84"
      "\xE2\x80\x85\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
      "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
  EXPECT_EQ(trim(all_white_space +
                 "a\xE3\x80\x80"
                 "b" +
                 all_white_space),
            "a\xE3\x80\x80"
            "b");
  EXPECT_EQ(trim(all_white_space), "");
}

TEST(Trim, KeepsWhatIsNotWhiteSpace) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {std::string("\0a\0", 3), std::string("\0a\0", 3)},  // NUL is no white space
      {"\xE2\x80\x8B"
       "a\xE2\x80\x8B",
       "\xE2\x80\x8B"
       "a\xE2\x80\x8B"},  // U+200B zero width space
      {"\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},  // U+FEFF
      {"\xE1\xA0\x8E"
       "a",
       "\xE1\xA0\x8E"
       "a"},                                 // U+180E, no longer White_Space
      {"\xFF a \xFF", "\xFF a \xFF"},        // invalid bytes are kept
      {" \x85 ", "\x85"},                    // a lone continuation byte is not U+0085
      {"a \xE2\x80", "a \xE2\x80"},          // a cut sequence is no white space
      {"\xE2\x80\xE2\x80\x80", "\xE2\x80"},  // a broken lead byte before U+2000
      {"\xA0\xC2\xA0", "\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(IsWhiteSpace, MatchesTheProperty) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028,
                     0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c :
       {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x180E, 0x200B, 0x2027, 0x2060, 0xFEFF, 0x3001}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  }
}

TEST(LeadingWhiteSpaceLength, GivesTheBytesOfTheFirstCharacter) {
  EXPECT_EQ(leading_white_space_length(""), 0u);
  EXPECT_EQ(leading_white_space_length(" x"), 1u);
  EXPECT_EQ(leading_white_space_length("\xC2\xA0x"), 2u);
  EXPECT_EQ(leading_white_space_length("\xE3\x80\x80"), 3u);
  EXPECT_EQ(leading_white_space_length("\xE3\x80"), 0u);
  EXPECT_EQ(leading_white_space_length("x "), 0u);
}

}  // namespace
}  // namespace lurdek::core

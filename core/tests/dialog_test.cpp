/*
 * Checks by table how split_dialog_text divides a message into a title and a body, and how
 * bound_dialog_text shortens text to a byte bound without splitting a UTF-8 character. Each case
 * goes through the function once, and both result fields are compared, with the input printed on
 * failure.
 */
#include "lurdek/core/dialog.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lurdek::core {
namespace {

// The cases show the rule: a line feed ends the title, and so does a question mark followed by
// white space, whichever comes first. In "A?B? C" the first '?' is followed by 'B', so the title
// runs to the second one. A lone "\r" divides nothing. Both parts are trimmed, so "\n\nText" gives
// the title "Text".
TEST(SplitDialogText, DividesAtTheFirstLineFeedOrAQuestion) {
  struct Case {
    std::string message;
    DialogText expected;
  };
  const Case cases[] = {
      {"Wirklich löschen? Das kann nicht rückgängig gemacht werden.",
       {"Wirklich löschen?", "Das kann nicht rückgängig gemacht werden."}},
      {"Wirklich löschen?", {"Wirklich löschen?", ""}},
      {"Zeile 1\nZeile 2\nZeile 3", {"Zeile 1", "Zeile 2\nZeile 3"}},
      {"Frage? Mehr\nText", {"Frage? Mehr", "Text"}},
      {"A?B? C", {"A?B?", "C"}},
      {"A?\xC2\xA0"
       "B",
       {"A?", "B"}},
      {"A?\xE3\x80\x80"
       "B",
       {"A?", "B"}},
      {"A?\xC2\x85"
       "B",
       {"A?", "B"}},
      {"A?\x85"
       "B",
       {"A?\x85"
        "B",
        ""}},  // a stray byte is no white space
      {"A?\xE2\x80\x8B"
       "B",
       {"A?\xE2\x80\x8B"
        "B",
        ""}},  // nor is U+200B
      {"A?\tB? C", {"A?", "B? C"}},
      {"A? \n B", {"A?", "B"}},
      {"  Hallo  ", {"Hallo", ""}},
      {" \n \n\t", {"", ""}},
      {"", {"", ""}},
      {"\n\nText", {"Text", ""}},
      {"Titel\r\nText", {"Titel", "Text"}},
      {"a\rb", {"a\rb", ""}},
      {"Titel\n\n  Text  \n", {"Titel", "Text"}},
      {"\xE2\x80\xA8Titel\xE2\x80\xA8", {"Titel", ""}},  // U+2028 is trimmed, but divides nothing
      {"Eins\xE2\x80\xA8Zwei", {"Eins\xE2\x80\xA8Zwei", ""}},
      {"?", {"?", ""}},
      {"? x", {"?", "x"}},
      {std::string("a\0? b", 5), {std::string("a\0?", 3), "b"}},
  };
  for (const Case& c : cases) {
    const DialogText result = split_dialog_text(c.message);
    EXPECT_EQ(result.title, c.expected.title) << c.message;
    EXPECT_EQ(result.body, c.expected.body) << c.message;
  }
}

TEST(BoundDialogText, KeepsWholeCharactersWithinTheBound) {
  struct Case {
    std::string text;
    std::size_t max_bytes;
    std::string expected;
    bool cut;
  };
  // cut is true whenever bytes were dropped. In the last case the bound of 5 takes "x" and four
  // continuation bytes, and backing over three of them leaves the two bytes "x\x80".
  const Case cases[] = {
      {"Hallo", 5, "Hallo", false},
      {"Hallo", 9, "Hallo", false},
      {"Hallo", 4, "Hall", true},
      {"", 0, "", false},
      {"a\xC3\xA4", 2, "a", true},  // the bound would split the two bytes of "ä"
      {"a\xC3\xA4", 3, "a\xC3\xA4", false},
      {"\xF0\x9F\x98\x80!", 3, "", true},  // a four-byte character does not fit
      {"\xF0\x9F\x98\x80!", 4, "\xF0\x9F\x98\x80", true},
      {"x\x80\x80\x80\x80\x80", 5, "x\x80", true},  // stray continuation bytes: backs over three at most
  };
  for (const Case& c : cases) {
    const BoundedText result = bound_dialog_text(c.text, c.max_bytes);
    EXPECT_EQ(std::string(result.text), c.expected) << c.text << " / " << c.max_bytes;
    EXPECT_EQ(result.cut, c.cut) << c.text << " / " << c.max_bytes;
  }
}

}  // namespace
}  // namespace lurdek::core

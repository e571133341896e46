// Every rule on hostile text: random bytes, cut UTF-8, NUL bytes and huge inputs keep their invariants.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lurdek/core/address.hpp"
#include "lurdek/core/desktop_info.hpp"
#include "lurdek/core/dialog.hpp"
#include "lurdek/core/files.hpp"
#include "lurdek/core/navigation.hpp"
#include "lurdek/core/text.hpp"
#include "lurdek/core/version.hpp"

namespace lurdek::core {
namespace {

// Inputs built from pieces that the rules treat specially, in random order, plus plain random bytes.
std::vector<std::string> hostile_texts() {
  // Pieces that the URL, file name, dialog and trimming rules treat specially: separators, white
  // space of several widths, NUL, cut and stray UTF-8 bytes, JSON punctuation and an overlong
  // number.
  const std::vector<std::string> pieces = {"https://",
                                           "firma",
                                           ".",
                                           std::string(trusted_domain),
                                           "/",
                                           "\\",
                                           ":",
                                           "@",
                                           "?",
                                           "#",
                                           "%",
                                           "%2e",
                                           " ",
                                           "\n",
                                           "\r",
                                           "\t",
                                           std::string(1, '\0'),
                                           "\xC2\xA0",
                                           "\xC2\x85",
                                           "\xE3\x80\x80",
                                           "\xE2\x80",
                                           "\xFF",
                                           "\xC2",
                                           "ä",
                                           "[",
                                           "]",
                                           "{",
                                           "}",
                                           "\"",
                                           ",",
                                           "null",
                                           "product",
                                           "blob:",
                                           "..",
                                           "+",
                                           "-",
                                           "9999999999999999999999"};
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(20240611);
  // Empty text and very long runs of one character come first, before the random ones.
  std::vector<std::string> texts = {"", std::string(100'000, 'a'), std::string(100'000, ' '),
                                    std::string(50'000, '\0'), std::string(30'000, '.')};
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Each text has 0 to 23 parts. About one part in four is a raw byte of any value, and the rest
    // come from pieces.
    const int length = static_cast<int>(random() % 24);
    for (int j = 0; j < length; ++j) {
      if (random() % 4 == 0) {
        text.push_back(static_cast<char>(random() % 256));
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// Only checks that the bytes occur somewhere in whole, not that part points into it.
bool is_part_of(std::string_view part, std::string_view whole) {
  return whole.find(part) != std::string_view::npos;
}

TEST(Robustness, RulesKeepTheirInvariantsOnAnyText) {
  // Every accepted address must be an https URL whose canonical form ends in the trusted domain
  // followed by "/".
  const std::string suffix = "." + std::string(trusted_domain) + "/";
  for (const std::string& text : hostile_texts()) {
    // Each failing assertion prints at most the first 80 bytes of the text.
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 80)));

    // trim gives back a piece of the input, and trimming again changes nothing.
    const std::string_view trimmed = trim(text);
    ASSERT_TRUE(trimmed.empty() || is_part_of(trimmed, text));
    ASSERT_EQ(trim(trimmed), trimmed);

    const auto address = normalize_address(text);
    if (address) {
      const std::string& canonical = address->canonical.href();
      ASSERT_TRUE(canonical.starts_with("https://") && canonical.ends_with(suffix)) << canonical;
      // A start URL, when present, must share the origin of the canonical address.
      if (address->start) {
        ASSERT_EQ(https_origin(*address->start), https_origin(address->canonical));
      }
    }

    const std::string name = clean_file_name(text);
    ASSERT_FALSE(name.empty());
    // The three-byte length is needed so that NUL is in the set. A plain literal would end the set
    // at the NUL.
    ASSERT_EQ(name.find_first_of(std::string("/\\\0", 3)), std::string::npos);
    ASSERT_NE(name, "..");

    // Title and body are always taken from the text itself, never built from new characters.
    const DialogText dialog = split_dialog_text(text);
    ASSERT_TRUE(dialog.title.empty() || is_part_of(dialog.title, text));
    ASSERT_TRUE(dialog.body.empty() || is_part_of(dialog.body, text));

    // version_parts must return at least one part for any text. The two calls after it are only
    // run to show they return on any text.
    ASSERT_FALSE(version_parts(text).empty());
    (void)read_desktop_info(text);
    (void)is_safe_path(text);
  }
}

}  // namespace
}  // namespace lurdek::core

#include "lurdek/core/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lurdek::core {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(EncodeBase64, Rfc4648VectorsInBothForms) {
  struct Row {
    std::vector<std::uint8_t> input;
    const char* standard;
    const char* url_unpadded;
  };
  const Row rows[] = {
      {bytes_of(""), "", ""},
      {bytes_of("f"), "Zg==", "Zg"},
      {bytes_of("fo"), "Zm8=", "Zm8"},
      {bytes_of("foo"), "Zm9v", "Zm9v"},
      {bytes_of("foob"), "Zm9vYg==", "Zm9vYg"},
      {bytes_of("fooba"), "Zm9vYmE=", "Zm9vYmE"},
      {bytes_of("foobar"), "Zm9vYmFy", "Zm9vYmFy"},
      // The two alphabets differ only in the last two characters.
      {{0xfb, 0xff}, "+/8=", "-_8"},
      {{0x00, 0x00, 0x00}, "AAAA", "AAAA"},
      {{0xff, 0xff, 0xff, 0xff}, "/////w==", "_____w"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(encode_base64(row.input, Base64::standard), row.standard);
    EXPECT_EQ(encode_base64(row.input, Base64::url_unpadded), row.url_unpadded);
  }
}

}  // namespace
}  // namespace lurdek::core

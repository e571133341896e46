// The sign-in return's reading on any payload: every accepted link names an exact https origin and a
// code of 32 to 128 token characters.

#include "fuzz_check.hpp"
#include "lurdek/core/navigation.hpp"
#include "lurdek/core/signin.hpp"
#include "return_link.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto links = lurdek::app::read_links(lurdek::fuzz::as_text(data, size));
  if (!links) return 0;
  for (const auto& link : *links) {
    const auto checked = lurdek::app::check_return_link(link);
    if (!checked) continue;
    check(checked->code.size() >= 32 && checked->code.size() <= 128, "the code has 32 to 128 characters");
    check(!lurdek::core::has_bad_token_char(checked->code), "the code holds only token characters");
    const auto stavrik = lurdek::url::parse(checked->stavrik);
    check(stavrik.has_value(), "the Stavrik parses");
    check(lurdek::core::https_origin(*stavrik) == checked->stavrik, "the Stavrik is its own https origin");
  }
  return 0;
}

// The URL parser on any bytes: no crash, and a serialisation parses back to itself.

#include <string>

#include "fuzz_check.hpp"
#include "lurdek/url/url.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto url = lurdek::url::parse(lurdek::fuzz::as_text(data, size));
  if (!url) return 0;
  const auto again = lurdek::url::parse(url->href());
  check(again.has_value(), "a serialisation parses");
  check(again->href() == url->href(), "a serialisation parses to itself");
  check(again->origin() == url->origin(), "the origin survives re-parsing");
  return 0;
}

// The URL parser against a base: the first line is the base, the rest the input. A result is absolute,
// so it parses to itself without the base and against it.

#include <string>

#include "fuzz_check.hpp"
#include "lurdek/url/url.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = lurdek::fuzz::as_text(data, size);
  const std::size_t line_feed = text.find('\n');
  if (line_feed == std::string_view::npos) return 0;
  const auto base = lurdek::url::parse(text.substr(0, line_feed));
  if (!base) return 0;
  const auto url = lurdek::url::parse(text.substr(line_feed + 1), &*base);
  if (!url) return 0;
  const auto alone = lurdek::url::parse(url->href());
  check(alone.has_value() && alone->href() == url->href(), "a result parses to itself without the base");
  const auto against = lurdek::url::parse(url->href(), &*base);
  check(against.has_value() && against->href() == url->href(), "a result parses to itself against the base");
  return 0;
}

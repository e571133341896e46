// The navigation rule on any target: the first line is the target URL, the second the main origin
// (empty for none), every further line an identity origin.

#include <string>

#include "fuzz_check.hpp"
#include "lurdek/core/navigation.hpp"

using lurdek::fuzz::check;

namespace {

std::string_view next_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = lurdek::fuzz::as_text(data, size);
  const auto target = lurdek::url::parse(next_line(text));
  if (!target) return 0;
  lurdek::core::Allowed allowed;
  if (const std::string_view main = next_line(text); !main.empty()) allowed.main_origin.emplace(main);
  while (!text.empty()) allowed.extra_origins.emplace_back(next_line(text));

  const auto decision = lurdek::core::decide_navigation(*target, allowed);
  if (decision == lurdek::core::Decision::SignIn) {
    check(lurdek::core::is_sign_in_url(*target), "only a sign-in URL starts the sign-in");
  }
  if (decision == lurdek::core::Decision::OpenOutside) {
    const auto scheme = target->scheme();
    check(scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel",
          "only web, mail and telephone links open outside");
  }
  return 0;
}

// Splitting a page's dialog message: title and body are pieces of the message, without line feeds in the
// title.

#include "fuzz_check.hpp"
#include "lurdek/core/dialog.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message = lurdek::fuzz::as_text(data, size);
  const auto text = lurdek::core::split_dialog_text(message);
  check(text.title.find('\n') == std::string::npos, "the title is one line");
  check(message.find(text.title) != std::string_view::npos, "the title is taken from the message");
  check(message.find(text.body) != std::string_view::npos, "the body is taken from the message");
  check(text.title.size() + text.body.size() <= message.size(), "nothing is added");
  return 0;
}

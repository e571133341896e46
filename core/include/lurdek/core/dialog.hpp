#pragma once
// Splits a page's dialog message into the alert's message line and its informative text, and bounds
// how much of a message a dialog shows.

#include <string>
#include <string_view>

namespace lurdek::core {

struct DialogText {
  std::string title;
  std::string body;
  bool operator==(const DialogText&) const = default;
};

DialogText split_dialog_text(std::string_view message);

// The beginning of `text` of at most `max_bytes` bytes, never ending inside a UTF-8 character; `cut`
// says whether anything was left off.
struct BoundedText {
  std::string_view text;
  bool cut = false;
};
BoundedText bound_dialog_text(std::string_view text, std::size_t max_bytes);

}  // namespace lurdek::core

#include "lurdek/core/dialog.hpp"

#include "lurdek/core/text.hpp"

namespace lurdek::core {

DialogText split_dialog_text(std::string_view message) {
  const std::string_view text = trim(message);
  if (const std::size_t line_feed = text.find('\n'); line_feed != std::string_view::npos) {
    return {std::string(trim(text.substr(0, line_feed))), std::string(trim(text.substr(line_feed + 1)))};
  }
  // A question that is followed by more text on the same line ends the title.
  for (std::size_t mark = text.find('?'); mark != std::string_view::npos; mark = text.find('?', mark + 1)) {
    if (leading_white_space_length(text.substr(mark + 1)) > 0) {
      return {std::string(text.substr(0, mark + 1)), std::string(trim(text.substr(mark + 1)))};
    }
  }
  return {std::string(text), std::string()};
}

BoundedText bound_dialog_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return {text, false};
  std::size_t end = max_bytes;
  // Back over continuation bytes (10xxxxxx) to the start of the character that the bound splits.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 && max_bytes - end < 3) --end;
  return {text.substr(0, end), true};
}

}  // namespace lurdek::core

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

}  // namespace lurdek::core

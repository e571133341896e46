#pragma once
// Splits a page's dialog message into the alert's message line and its informative text.

#include <string>
#include <string_view>

namespace lurdek::core {

struct DialogText {
  std::string title;
  std::string body;
  bool operator==(const DialogText&) const = default;
};

DialogText split_dialog_text(std::string_view message);

}  // namespace lurdek::core

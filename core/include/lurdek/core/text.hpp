#pragma once
// Unicode White_Space trimming of UTF-8 text, shared by every rule that trims.

#include <cstddef>
#include <string_view>

namespace lurdek::core {

// True for the code points of the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The byte length of the White_Space character that text begins with; 0 when it begins with none.
std::size_t leading_white_space_length(std::string_view text);

// The text without White_Space characters at either end; characters inside, and bytes that are not
// valid UTF-8, stay. The result is a view into `text`.
std::string_view trim(std::string_view text);

}  // namespace lurdek::core

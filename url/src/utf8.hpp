#pragma once
// UTF-8 decoding that replaces every maximal invalid subsequence by U+FFFD, as the Encoding Standard does.

#include <string>
#include <string_view>

namespace lurdek::url::detail {

// True when `input` is well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view input);

// `input` with every invalid sequence replaced by U+FFFD (EF BF BD); a copy when already valid.
std::string to_scalar_values(std::string_view input);

}  // namespace lurdek::url::detail

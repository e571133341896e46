#pragma once
// Bytes read as UTF-8 text, as the URL standard decodes them.

#include <string>
#include <string_view>

namespace lurdek::url {

// The bytes as UTF-8 text: every maximal invalid sequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view input);

}  // namespace lurdek::url

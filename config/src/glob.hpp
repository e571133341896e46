#pragma once
// Glob patterns over window labels: "*" any run, "?" one byte, "[a-z]" / "[!a-z]" a class, "\" escapes.

#include <string_view>

namespace lurdek::config {

// False for an unterminated class or a trailing escape.
bool is_valid_glob(std::string_view pattern);
// The whole text matches; an invalid pattern matches nothing.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace lurdek::config

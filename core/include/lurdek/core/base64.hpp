#pragma once
// Base64 of RFC 4648: the standard alphabet with "=" padding, and base64url without padding.

#include <cstdint>
#include <span>
#include <string>

namespace lurdek::core {

enum class Base64 { standard, url_unpadded };

std::string encode_base64(std::span<const std::uint8_t> bytes, Base64 form);

}  // namespace lurdek::core

#pragma once
// SHA-256 from libcrypto, loaded at the first digest: the program's start maps no cryptography library
// (libcurl brings the same one with its first request).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lurdek::core {

// None when libcrypto cannot be loaded or fails.
std::optional<std::array<std::uint8_t, 32>> sha256(std::string_view data);

}  // namespace lurdek::core

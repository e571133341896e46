#pragma once
// The minimum-version rule: is this program new enough for the Stavrik?

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurdek/core/desktop_info.hpp"

namespace lurdek::core {

inline constexpr std::string_view program_version = "0.1.0";

// One number per dot-separated part (never empty); a part that is no plain decimal number counts 0.
std::vector<std::uint64_t> version_parts(std::string_view version);

// None when program_version is at least info.minimum_app_version; else the German update sentence.
std::optional<std::string> check_min_version(const DesktopInfo& info);

}  // namespace lurdek::core

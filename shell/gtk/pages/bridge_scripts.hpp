#pragma once
// The two user scripts of the page bridge: the page world's frozen `window.__LURDEK__` and the relay
// in an isolated world, the only script that can reach the native message handler.

#include <string>
#include <string_view>
#include <vector>

#include "lurdek/config/app_context.hpp"

namespace lurdek::shell::gtk {

inline constexpr const char* kRelayWorld = "lurdek-relay";
inline constexpr const char* kMessageHandler = "lurdek";

// `core` first, then the listed facilities' interfaces beside it, frozen together at the end.
std::string page_world_script(const std::vector<config::GlobalScript>& scripts);
// The relay carrying the per-start invoke key (hex).
std::string relay_world_script(std::string_view invoke_key);

}  // namespace lurdek::shell::gtk

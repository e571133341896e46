#pragma once
// A page's request for a new window: a further view window of the opened Stavrik, the default browser,
// or nothing.

#include <atomic>
#include <cstdint>

#include "lurdek/shell/app.hpp"

namespace lurdek::app {

// Numbers of the further view windows, 1, 2, 3 …; never reset, so no label is given out twice.
inline std::atomic<std::uint64_t> view_window_counter{1};

inline constexpr double view_window_width = 1000;
inline constexpr double view_window_height = 800;

// The latest user activation that a new-window request has used up.
inline std::atomic<std::uint64_t> last_used_activation{0};

// At most one request per user activation goes on. Builds "ansicht-{n}" for a page of the opened
// Stavrik, starts the browser sign-in for its sign-in page, hands OpenOutside to the browser; denies
// the rest.
shell::NewWindowResponse handle_new_window(shell::AppHandle& app, const shell::NewWindowRequest& request);

}  // namespace lurdek::app

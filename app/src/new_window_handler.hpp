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

// Builds "ansicht-{n}" for a page of the opened Stavrik; hands OpenOutside to the browser; denies the rest.
shell::NewWindowResponse handle_new_window(shell::AppHandle& app, const shell::NewWindowRequest& request);

}  // namespace lurdek::app

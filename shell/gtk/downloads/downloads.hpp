#pragma once
// Downloads of the web views: where they go is the window's download handler's decision.

#include <webkit2/webkit2.h>

#include "lurdek/shell/app.hpp"

namespace lurdek::shell::gtk {

// Connects the web context's download-started signal (once, at build); `app` outlives the context's use.
void watch_downloads(WebKitWebContext* context, AppHandle& app);

}  // namespace lurdek::shell::gtk

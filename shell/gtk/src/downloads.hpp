#pragma once
// Downloads of the web views: where they go is the window's download handler's decision.

namespace lurdek::shell::gtk {

class GtkApp;
// Connects the web context's download-started signal (once, at build).
void watch_downloads(GtkApp& app);

}  // namespace lurdek::shell::gtk

#pragma once
// Connects a view window's GTK and WebKit signals to its handlers.

namespace lurdek::shell::gtk {

class ViewWindow;
void connect_window_signals(ViewWindow& window);

}  // namespace lurdek::shell::gtk

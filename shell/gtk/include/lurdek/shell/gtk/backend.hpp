#pragma once
// The Linux backend of the shell: GTK 3 windows with WebKitGTK web views. No GTK or WebKit type
// shows here, so the program can start the shell without seeing the platform.

#include <memory>

#include "lurdek/shell/app.hpp"

namespace lurdek::shell::gtk {

// Build on the main thread; the built App's run() takes that thread over.
std::unique_ptr<Backend> make_gtk_backend();

}  // namespace lurdek::shell::gtk

#pragma once
// The three operations the program uses to bring back, reload and keep its main window.

#include <memory>

#include "lurdek/expected.hpp"
#include "lurdek/shell/app.hpp"

namespace lurdek::app {

inline constexpr std::string_view main_window_label = "main";

// Shows and focuses "main" whatever state it is in; logs first, so a missing window still leaves a trace.
void bring_main_window_to_front(shell::AppHandle& app);

// Reloads the page in the window's web view as if the page itself had asked.
Status reload_view(shell::WebViewWindow& window);

// The close rule of "main": a close request is refused and the window hidden instead.
void hide_on_close(shell::WebViewWindow& window, const shell::WindowEvent& event);

// Attaches hide_on_close as the window's listener; it holds the window weakly so the window can own it.
void attach_hide_on_close(const std::shared_ptr<shell::WebViewWindow>& window);

}  // namespace lurdek::app

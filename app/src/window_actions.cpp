/*
 * Window operations for the main window: bringing it forward, reloading its page by evaluating
 * script, and turning close requests into hiding through a listener that holds the window weakly.
 */
#include "window_actions.hpp"

#include "log.hpp"

namespace lurdek::app {

void bring_main_window_to_front(shell::AppHandle& app) {
  write_log("Hauptfenster nach vorn");
  auto window = app.webview_window(main_window_label);
  if (!window) return;
  // Each request is independent: a failed one must not keep the next from being made.
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

Status reload_view(shell::WebViewWindow& window) { return window.eval("window.location.reload()"); }

void hide_on_close(shell::WebViewWindow& window, const shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  // The close is vetoed before hiding, so the window stays available to
  // bring_main_window_to_front.
  event.prevent_close();
  (void)window.hide();
}

void attach_hide_on_close(const std::shared_ptr<shell::WebViewWindow>& window) {
  std::weak_ptr<shell::WebViewWindow> weak = window;
  window->on_window_event([weak](const shell::WindowEvent& event) {
    // Once the window is gone, its events are ignored.
    if (auto own = weak.lock()) hide_on_close(*own, event);
  });
}

}  // namespace lurdek::app

/*
 * Puts the program's page-load, navigation, new-window and download callbacks on a window builder.
 * Each closure captures a pointer to the application handle and forwards to the matching handler
 * with it. The file also logs page loads and passes URL text to the default browser.
 */
#include "webview_handlers.hpp"

#include <memory>
#include <string>

#include "download_handler.hpp"
#include "log.hpp"
#include "navigation_handler.hpp"
#include "new_window_handler.hpp"

namespace lurdek::app {

shell::WindowBuilder attach_webview_handlers(shell::WindowBuilder builder, shell::AppHandle& app) {
  shell::AppHandle* handle = &app;  // the handle outlives every window of the application
  builder.on_page_load = log_page_load;
  // The lambdas copy the pointer, so the returned builder can be moved or copied without holding a
  // reference to the parameter.
  builder.on_navigation = [handle](const url::Url& target, const shell::NavigationCause& cause) {
    return handle_navigation(*handle, target, cause);
  };
  builder.on_new_window = [handle](const shell::NewWindowRequest& request) {
    return handle_new_window(*handle, request);
  };
  builder.on_download = std::make_shared<shell::DownloadHandler>(
      [handle](shell::WebViewWindow& window, shell::DownloadEvent& event) {
        return handle_download(*handle, window, event);
      });
  return builder;
}

void log_page_load(shell::WebViewWindow& window, const url::Url& url, shell::PageLoadEvent event) {
  // Any event other than Started is logged as loaded.
  const std::string_view state = event == shell::PageLoadEvent::Started ? "lädt" : "geladen";
  write_log("Fenster " + window.label() + ": " + std::string(state) + " " + loggable_url(url));
}

void open_in_browser(shell::AppHandle& app, std::string_view url_text) { (void)app.open_url(url_text); }

}  // namespace lurdek::app

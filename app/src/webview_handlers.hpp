#pragma once
// The handlers every web-view window of the program carries, and the hand-over to the default browser.

#include <string_view>

#include "lurdek/shell/app.hpp"

namespace lurdek::app {

// Puts the program's web-view handlers on the builder; call it last, just before building the window.
shell::WindowBuilder attach_webview_handlers(shell::WindowBuilder builder, shell::AppHandle& app);

// "Fenster {label}: lädt|geladen {url without query and fragment}".
void log_page_load(shell::WebViewWindow& window, const url::Url& url, shell::PageLoadEvent event);

// Hands the whole URL text to the default browser; nobody can act on a failure, so it is dropped.
void open_in_browser(shell::AppHandle& app, std::string_view url_text);

}  // namespace lurdek::app

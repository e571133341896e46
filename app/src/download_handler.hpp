#pragma once
// Downloads of every web view: only what the view may load, into the Downloads folder under a cleaned,
// free name, and shown in the file manager once saved.

#include "lurdek/shell/app.hpp"

namespace lurdek::app {

// Requested: true with the destination replaced by a free name, reserved when the web view writes
// over a reservation, or false to cancel.
// Finished: reveals a saved file; always true. A download that cannot be saved is logged.
bool handle_download(shell::AppHandle& app, shell::WebViewWindow& window, shell::DownloadEvent& event);

}  // namespace lurdek::app

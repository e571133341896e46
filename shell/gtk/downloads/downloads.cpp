#include "downloads/downloads.hpp"

#include <cstdio>

#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

// One download's road from its destination to its end; owned by the WebKitDownload.
struct DownloadTrack {
  AppHandle& app;
  std::weak_ptr<ViewWindow> window;
  std::shared_ptr<DownloadHandler> handler;
  url::Url url;
  bool failed = false;
  bool refused = false;  // cancelled by the handler: nothing more to report
};

constexpr const char* kTrackKey = "lurdek-download";
// WebKit writes a download into its destination with this suffix and renames it at the end.
constexpr const char* kWorkingSuffix = ".wkdownload";

bool ask_handler(DownloadTrack& track, DownloadEvent& event) {
  auto window = track.window.lock();
  if (!window || !window->alive() || !track.handler || !*track.handler) return false;
  try {
    return (*track.handler)(*window, event);
  } catch (...) {
    std::fprintf(stderr, "the download handler failed\n");
    return false;
  }
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer data) {
  auto& track = *static_cast<DownloadTrack*>(data);
  auto window = track.window.lock();
  std::filesystem::path proposed = suggested_filename ? suggested_filename : "";
  if (window) {
    if (auto folder = track.app.download_dir()) proposed = *folder / proposed;
  }
  DownloadEvent event = DownloadRequested{track.url, proposed, kWorkingSuffix, /*writes_over_reserved=*/true};
  if (!ask_handler(track, event)) {
    track.refused = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  const auto& destination = std::get<DownloadRequested>(event).destination;
  // The handler reserved the destination as an empty file of this download's own: WebKit writes over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, destination.c_str());
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadTrack*>(data)->failed = true; }

// `finished` follows `failed` too: the one end of every download.
void on_finished(WebKitDownload* download, gpointer data) {
  auto& track = *static_cast<DownloadTrack*>(data);
  if (track.refused) return;
  track.refused = true;  // reported once
  std::optional<std::filesystem::path> path;
  if (const char* destination = webkit_download_get_destination(download); destination && *destination) {
    path = std::filesystem::path(destination);
  }
  DownloadEvent event = DownloadFinished{track.url, path, !track.failed};
  (void)ask_handler(track, event);
}

// A download of one of the program's windows goes through that window's handler.
void track_download(AppHandle& app, ViewWindow& window, WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  auto parsed = uri ? url::parse(uri) : std::nullopt;
  const auto& handler = window.download_handler();
  if (!parsed || !handler || !*handler) {
    webkit_download_cancel(download);
    return;
  }
  auto* track = new DownloadTrack{app, window.weak_from_this(), handler, *parsed};
  g_object_set_data_full(G_OBJECT(download), kTrackKey, track,
                         [](gpointer p) { delete static_cast<DownloadTrack*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), track);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), track);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), track);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* window = ViewWindow::from_web_view(webkit_download_get_web_view(download));
  if (!window || !window->alive()) {
    // Only the program's views download, each through its handler.
    webkit_download_cancel(download);
    return;
  }
  track_download(*static_cast<AppHandle*>(data), *window, download);
}

}  // namespace

void watch_downloads(WebKitWebContext* context, AppHandle& app) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace lurdek::shell::gtk

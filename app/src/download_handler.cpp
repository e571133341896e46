#include "download_handler.hpp"

#include <string>

#include "download_reservation.hpp"
#include "log.hpp"
#include "lurdek/core/files.hpp"
#include "lurdek/core/navigation.hpp"
#include "lurdek/url/utf8.hpp"
#include "shared_state.hpp"

namespace lurdek::app {
namespace {

// The proposal's last component as text; none (the empty text) when it ends in "..", "." or "/".
std::string proposed_name(const std::filesystem::path& destination) {
  const std::filesystem::path name = destination.filename();
  if (name.empty() || name == "." || name == "..") return {};
  return name.string();
}

bool on_requested(shell::AppHandle& app, shell::DownloadRequested& requested) {
  if (core::decide_navigation(requested.url, allowed_snapshot(app)) != core::Decision::Allow) return false;
  auto folder = app.download_dir();
  if (!folder) return false;
  const std::string name = core::clean_file_name(url::to_valid_utf8(proposed_name(requested.destination)));
  if (!requested.writes_over_reserved) {
    // A web view that refuses an existing destination gets the free name as it looks now.
    requested.destination = core::unique_file_path(*folder, name, requested.working_suffix);
    return true;
  }
  auto reserved = reserve_download_path(*folder, name, requested.working_suffix);
  if (!reserved) {
    write_log("Download nicht gespeichert: " + name + " (" + reserved.error() + ")");
    return false;
  }
  requested.destination = std::move(*reserved);
  return true;
}

}  // namespace

bool handle_download(shell::AppHandle& app, shell::WebViewWindow&, shell::DownloadEvent& event) {
  if (auto* requested = std::get_if<shell::DownloadRequested>(&event)) return on_requested(app, *requested);
  const auto& finished = std::get<shell::DownloadFinished>(event);
  if (finished.success && finished.path) {
    (void)app.reveal_item(*finished.path);
  } else {
    // The web view removes what it wrote; the line says which download is missing.
    write_log("Download nicht gespeichert: " +
              (finished.path ? finished.path->filename().string() : loggable_url(finished.url)));
  }
  return true;
}

}  // namespace lurdek::app

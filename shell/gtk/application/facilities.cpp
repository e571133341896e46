// The facilities the program registered: folders, the opener, start at login, the proxy.
#include "application/gtk_app.hpp"
#include "desktop/launch_context.hpp"
#include "desktop/opener.hpp"
#include "lurdek/shell/common/paths.hpp"

namespace lurdek::shell::gtk {

// Walks the registered facilities in order; link delivery and the opener only raise flags that
// later calls check. The start-at-login entry and the geometry store are built here and can fail,
// and the first failure returns at once, leaving the later facilities unset.
Status GtkApp::set_up_facilities() {
  for (const auto& facility : spec_.facilities) {
    if (std::holds_alternative<SingleInstanceFacility>(facility)) {
      continue;  // started before the display was opened
    } else if (std::holds_alternative<LinkDeliveryFacility>(facility)) {
      has_link_delivery_ = true;
    } else if (std::holds_alternative<OpenerFacility>(facility)) {
      has_opener_ = true;
    } else if (const auto* login = std::get_if<AutostartFacility>(&facility)) {
      // The entry is made from the bundle identifier, the display name and the arguments the
      // facility carries.
      auto entry =
          common::Autostart::for_this_program(context_.bundle_identifier, context_.display_name, login->args);
      if (!entry) return unexpected(entry.error());
      autostart_.emplace(std::move(*entry));
    } else if (const auto* geometry = std::get_if<WindowGeometryFacility>(&facility)) {
      auto folder = app_config_dir();
      if (!folder) return unexpected(folder.error());
      // The records are read once here; window_destroyed updates this map as windows close.
      geometry_.emplace(*folder / geometry->file_name);
      geometry_records_ = geometry_->load();
    }
  }
  return {};
}

Expected<std::filesystem::path> GtkApp::app_config_dir() {
  return common::app_config_dir(context_.bundle_identifier);
}

Expected<std::filesystem::path> GtkApp::app_log_dir() {
  return common::app_log_dir(context_.bundle_identifier);
}

Expected<std::filesystem::path> GtkApp::download_dir() {
  // A null or empty user download directory falls back to the common default.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) {
    return std::filesystem::path(dir);
  }
  return common::fallback_download_dir();
}

Status GtkApp::open_url(std::string_view url) {
  // Every opener call fails with this message unless the opener facility was registered.
  if (!has_opener_) return unexpected(std::string("the opener facility is not registered"));
  // The user's action that opens the browser is one the program just saw, on the main thread.
  return open_with_default_handler(url,
                                   main_.is_current() ? startup_id_for_launch("xdg-open") : std::string());
}

Status GtkApp::reveal_item(const std::filesystem::path& path) {
  if (!has_opener_) return unexpected(std::string("the opener facility is not registered"));
  // Off the main thread the file's existence is checked now, so a missing path still reports an
  // error; the reveal itself is posted to the main thread and its result is dropped.
  if (!main_.is_current()) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return unexpected("no such file: " + path.string());
    // The lambda holds its own copy of the path, so the caller's object may go before the posted
    // job runs.
    main_.post([path] { (void)reveal_in_file_manager(path, startup_id_for_launch("file-manager")); });
    return {};
  }
  return reveal_in_file_manager(path, startup_id_for_launch("file-manager"));
}

// The proxy lookup needs no registered facility.
std::optional<std::string> GtkApp::system_proxy_for(std::string_view url) { return desktop_proxy_for(url); }

namespace {
constexpr const char* kNoAutostart = "the start-at-login facility is not registered";
}

// All three start-at-login calls fail with the same message while the facility is not registered.
Expected<bool> GtkApp::autostart_is_enabled() {
  if (!autostart_) return unexpected(std::string(kNoAutostart));
  return autostart_->is_enabled();
}

Status GtkApp::autostart_enable() {
  if (!autostart_) return unexpected(std::string(kNoAutostart));
  return autostart_->enable();
}

Status GtkApp::autostart_disable() {
  if (!autostart_) return unexpected(std::string(kNoAutostart));
  return autostart_->disable();
}

}  // namespace lurdek::shell::gtk

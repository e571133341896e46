/*
 * Runs the GTK shell's application object. start must be called on the main thread and brings
 * things up in order: the single-instance check, the page bridge key, the display, the web
 * context's scheme and downloads, the menu and the remaining facilities. Windows live in windows_
 * under windows_mutex_, and readers get copies; only the main thread builds them. Second starts
 * arrive on a worker and are posted to the main thread as URL-open payloads for the listeners.
 * Window geometry records are kept in memory, clamped to a monitor when read, and written out by
 * save_geometry.
 */
#include "gtk_app.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "alert.hpp"
#include "downloads.hpp"
#include "lurdek/shell/common/managed_state.hpp"
#include "lurdek/shell/common/paths.hpp"
#include "lurdek/url/url.hpp"
#include "opener.hpp"
#include "program_icon.hpp"
#include "scheme.hpp"
#include "tray.hpp"
#include "view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

// The per-start key that only the shell's injected relay knows: 32 random bytes as hex.
std::optional<std::string> make_invoke_key() {
  unsigned char bytes[32];
  // If no randomness is available, no key is made and start reports the failure.
  if (getentropy(bytes, sizeof bytes) != 0) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  // Each byte becomes two hex digits, high nibble first, so the key is 64 characters long; the
  // byte 0xA7 becomes "a7".
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

// This process's own arguments, the program path first, as a second start hands them over.
std::vector<std::string> own_arguments() {
  // The kernel separates arguments with NUL and ends the last one with a NUL too. So prog NUL -x
  // NUL splits into {prog, -x}, with no empty trailing argument, because begin then equals the
  // size.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t begin = 0;
  while (begin < all.size()) {
    const std::size_t end = all.find('\0', begin);
    args.push_back(all.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    // A final argument without a terminating NUL is still taken whole.
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return args;
}

}  // namespace

GtkApp::GtkApp(BuildSpec spec, config::AppContext context)
    : spec_(std::move(spec)), context_(std::move(context)) {}

GtkApp::~GtkApp() {
  // Sources and worker pools are stopped before anything they may reach is torn down, and the
  // windows are cleared last, under their lock.
  for (guint id : signal_sources_) g_source_remove(id);
  workers_.shutdown();
  blocking_.shutdown();
  if (single_instance_) single_instance_->stop();
  // Windows go before the app they point to; their signal handlers are disconnected on the way.
  std::lock_guard lock(windows_mutex_);
  windows_.clear();
}

Status GtkApp::start() {
  // Order matters here: the single-instance handover and the program names both come before
  // gtk_init_check.
  if (!main_.is_current()) return unexpected(std::string("the shell is built on the main thread"));
  // Before the toolkit opens the display: a second start hands over without one, and ends soon.
  if (auto single = start_single_instance(); !single) return single;

  auto key = make_invoke_key();
  if (!key) return unexpected(std::string("no randomness for the page bridge"));
  invoke_key_ = std::move(*key);

  set_program_names(context_);
  if (!gtk_init_check(nullptr, nullptr)) return unexpected(std::string("cannot open the display"));
  set_program_class_and_icon(context_);

  web_context_ = webkit_web_context_get_default();
  register_local_scheme(*this);
  watch_downloads(*this);

  // A failing menu builder aborts start with its error, and the facilities are then not set up.
  if (spec_.menu_builder) {
    auto menu = spec_.menu_builder(*this);
    if (!menu) return unexpected(menu.error());
    menu_ = std::move(*menu);
  }
  return set_up_facilities();
}

// The single-instance facility alone, first: a second start hands its arguments to the running
// instance and ends the process with status 0 here; otherwise this instance listens.
Status GtkApp::start_single_instance() {
  const SingleInstanceFacility* single = nullptr;
  // Only the first SingleInstanceFacility in the list counts; with none, the process runs
  // normally.
  for (const auto& facility : spec_.facilities) {
    if ((single = std::get_if<SingleInstanceFacility>(&facility))) break;
  }
  if (!single) return {};
  auto folder = common::runtime_dir(context_.bundle_identifier);
  if (!folder) return unexpected(folder.error());
  on_second_instance_ = single->on_second_instance;
  single_instance_ = std::make_unique<common::SingleInstance>(*folder / common::single_instance_socket_name);
  std::error_code ec;
  // A current directory that cannot be read is handed over as an empty string rather than failing
  // the start.
  const auto cwd = std::filesystem::current_path(ec);
  auto outcome = single_instance_->hand_over_or_listen(
      common::SecondStart{own_arguments(), ec ? std::string() : cwd.string()},
      [this](common::SecondStart start) { spawn([this, start] { second_start(start); }); });
  if (!outcome) return unexpected(outcome.error());
  if (*outcome == common::SingleInstance::Outcome::HandedOver) {
    // The running instance has the arguments; this start ends before any window exists.
    std::fflush(nullptr);
    // _exit skips destructors and atexit handlers, so all stdio buffers are flushed just before
    // it.
    _exit(0);
  }
  return {};
}

Status GtkApp::set_up_facilities() {
  // The first facility that fails returns its error, leaving the later ones in the list unset.
  for (const auto& facility : spec_.facilities) {
    if (std::holds_alternative<SingleInstanceFacility>(facility)) {
      continue;  // started before the display was opened
    } else if (std::holds_alternative<LinkDeliveryFacility>(facility)) {
      has_link_delivery_ = true;
    } else if (std::holds_alternative<OpenerFacility>(facility)) {
      has_opener_ = true;
    } else if (const auto* login = std::get_if<AutostartFacility>(&facility)) {
      auto entry =
          common::Autostart::for_this_program(context_.bundle_identifier, context_.display_name, login->args);
      if (!entry) return unexpected(entry.error());
      autostart_.emplace(std::move(*entry));
    } else if (const auto* geometry = std::get_if<WindowGeometryFacility>(&facility)) {
      auto folder = app_config_dir();
      if (!folder) return unexpected(folder.error());
      geometry_.emplace(*folder / geometry->file_name);
      // Records are loaded once here; later reads and writes use geometry_records_ in memory.
      geometry_records_ = geometry_->load();
    }
  }
  return {};
}

// On a worker: the links of the second start become one URL-open event, then the program's callback.
void GtkApp::second_start(common::SecondStart start) {
  // Link delivery runs before the program's callback, and an exception from the callback is logged
  // so it does not escape the worker job.
  if (has_link_delivery_) deliver_links(start.args);
  if (on_second_instance_) {
    try {
      on_second_instance_(*this, std::move(start.args), std::move(start.cwd));
    } catch (...) {
      std::fprintf(stderr, "the second-start callback failed\n");
    }
  }
}

void GtkApp::deliver_links(const std::vector<std::string>& args) {
  nlohmann::json links = nlohmann::json::array();
  for (const auto& arg : args) {
    auto parsed = url::parse(arg);
    if (!parsed) continue;
    for (const auto& scheme : context_.url_schemes) {
      if (parsed->scheme() == scheme) links.push_back(parsed->href());
    }
  }
  if (links.empty()) return;
  // The payload is serialised on the worker, then stored and delivered on the main thread, where
  // the listeners are kept.
  main_.post([this, payload = links.dump()] {
    // current_links_ holds only the latest delivery and replaces any earlier one.
    current_links_ = payload;
    for (const auto& listener : open_url_listeners_) {
      try {
        listener(payload);
      } catch (...) {
        std::fprintf(stderr, "a URL-open listener failed\n");
      }
    }
  });
}

std::optional<std::string> GtkApp::current_link() const {
  // Empty means nothing has been delivered yet; a delivered payload is a non-empty JSON array, so
  // it never reads as empty.
  if (current_links_.empty()) return std::nullopt;
  return current_links_;
}

void GtkApp::listen_open_url(std::function<void(std::string_view payload)> listener) {
  (void)main_.run([this, listener = std::move(listener)]() mutable {
    open_url_listeners_.push_back(std::move(listener));
  });
}

std::shared_ptr<WebViewWindow> GtkApp::webview_window(std::string_view label) { return find_window(label); }

std::shared_ptr<ViewWindow> GtkApp::find_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

std::vector<std::shared_ptr<ViewWindow>> GtkApp::windows_in_order() {
  std::lock_guard lock(windows_mutex_);
  // Returns a copy, so callers can iterate without holding the lock while windows are added or
  // removed.
  return windows_;
}

std::vector<std::shared_ptr<WebViewWindow>> GtkApp::webview_windows() {
  std::lock_guard lock(windows_mutex_);
  // Each shared_ptr<ViewWindow> converts to its WebViewWindow base.
  return {windows_.begin(), windows_.end()};
}

Expected<std::shared_ptr<WebViewWindow>> GtkApp::build_window(WindowBuilder builder) {
  // Checks run in order: main thread, non-empty label, unused label. The label keys find_window,
  // the geometry records and the events.
  if (!main_.is_current()) return unexpected(std::string("windows are built on the main thread"));
  if (builder.label.empty()) return unexpected(std::string("a window needs a label"));
  if (find_window(builder.label)) {
    return unexpected("a window labelled \"" + builder.label + "\" exists already");
  }
  auto window = ViewWindow::create(*this, std::move(builder));
  if (!window) return unexpected(window.error());
  std::lock_guard lock(windows_mutex_);
  windows_.push_back(*window);
  return std::shared_ptr<WebViewWindow>(*window);
}

void GtkApp::window_destroyed(ViewWindow& window) {
  if (geometry_) {
    // The geometry is recorded before the window leaves the list, because remember_geometry only
    // sees listed windows.
    if (auto record = window.geometry_to_save()) geometry_records_[window.label()] = *record;
  }
  events_.forget_window(window.label());
  hidden_by_menu_.erase(window.label());
  std::lock_guard lock(windows_mutex_);
  // Removal is by identity, not by label.
  std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
}

namespace {

// The work area, in physical pixels, of the monitor at (or nearest to) a physical point.
std::optional<common::WorkArea> work_area_near(std::int32_t x, std::int32_t y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  // Stored coordinates are physical pixels, but GDK looks monitors up in logical ones. So the
  // point is divided by the primary (or first) monitor's scale: x 3840 at scale 2 probes 1920.
  GdkMonitor* probe = gdk_display_get_primary_monitor(display);
  if (!probe) probe = gdk_display_get_monitor(display, 0);
  const int probe_scale = probe ? std::max(1, gdk_monitor_get_scale_factor(probe)) : 1;
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x / probe_scale, y / probe_scale);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // The found monitor's own scale turns its logical work area back into physical pixels; a
  // 1920x1040 area at scale 2 becomes 3840x2080.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  // An empty work area yields none, and the caller then uses the stored record unclamped.
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return common::WorkArea{area.x * scale, area.y * scale, std::uint32_t(area.width) * scale,
                          std::uint32_t(area.height) * scale};
}

}  // namespace

std::optional<common::WindowGeometry> GtkApp::remembered_geometry(const std::string& label) const {
  if (!geometry_) return std::nullopt;
  auto it = geometry_records_.find(label);
  if (it == geometry_records_.end()) return std::nullopt;
  // A stored record may come from another screen, or from anyone who can write the file.
  if (auto area = work_area_near(it->second.x, it->second.y))
    return common::clamp_to_work_area(it->second, *area);
  return it->second;
}

void GtkApp::save_geometry() {
  // Live windows overwrite their records first; then the whole map, including records of closed
  // windows, is written.
  remember_geometry();
  write_geometry();
}

void GtkApp::remember_geometry() {
  if (!geometry_) return;
  for (const auto& window : windows_in_order()) {
    if (auto record = window->geometry_to_save()) geometry_records_[window->label()] = *record;
  }
}

void GtkApp::write_geometry() {
  if (!geometry_) return;
  // A failed write is only logged, and the records stay in memory for the next save.
  if (auto saved = geometry_->save(geometry_records_); !saved) {
    std::fprintf(stderr, "window geometry not saved: %s\n", saved.error().c_str());
  }
}

bool GtkApp::save_geometry_now() {
  // false tells the caller that the geometry facility is not registered.
  if (!geometry_) return false;
  save_geometry();
  return true;
}

std::optional<std::string> GtkApp::geometry_file_name() const {
  if (!geometry_) return std::nullopt;
  return geometry_->file().filename().string();
}

void GtkApp::spawn(std::function<void()> job) {
  // A job the pool refuses is dropped and logged, never run in place.
  if (!workers_.spawn(std::move(job))) std::fprintf(stderr, "worker job dropped: the run time has ended\n");
}

void GtkApp::spawn_blocking(std::function<void()> job) {
  if (!blocking_.spawn(std::move(job)))
    std::fprintf(stderr, "blocking job dropped: the run time has ended\n");
}

Expected<std::filesystem::path> GtkApp::app_config_dir() {
  return common::app_config_dir(context_.bundle_identifier);
}

Expected<std::filesystem::path> GtkApp::app_log_dir() {
  return common::app_log_dir(context_.bundle_identifier);
}

Expected<std::filesystem::path> GtkApp::download_dir() {
  // Uses the desktop's download folder when it is set and non-empty, else the common fallback.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) {
    return std::filesystem::path(dir);
  }
  return common::fallback_download_dir();
}

Status GtkApp::open_url(std::string_view url) {
  // Both opener calls require the opener facility in the build spec.
  if (!has_opener_) return unexpected(std::string("the opener facility is not registered"));
  return open_with_default_handler(url);
}

Status GtkApp::reveal_item(const std::filesystem::path& path) {
  if (!has_opener_) return unexpected(std::string("the opener facility is not registered"));
  return reveal_in_file_manager(path);
}

std::optional<std::string> GtkApp::system_proxy_for(std::string_view url) { return desktop_proxy_for(url); }

namespace {
constexpr const char* kNoAutostart = "the start-at-login facility is not registered";
}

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

Expected<std::shared_ptr<TrayIcon>> GtkApp::build_tray(TraySpec spec) {
  if (!main_.is_current()) return unexpected(std::string("the tray is built on the main thread"));
  // One item per process: its bus name and object path are the process's own.
  if (tray_) return unexpected(std::string("the tray icon exists already"));
  auto tray = Tray::create(*this, std::move(spec));
  if (!tray) return unexpected(tray.error());
  tray_ = *tray;
  return std::shared_ptr<TrayIcon>(*tray);
}

void GtkApp::show_alert(WebViewWindow* window, AlertSpec spec, std::function<void(AlertResponse)> done) {
  // of_page is read before spec is moved into the dialog.
  const bool of_page = spec.of_page;
  GtkWindow* dialog = make_alert_dialog(std::move(spec), std::move(done));
  // A live ViewWindow takes the dialog itself; a null window, a non-ViewWindow or a closed window
  // gets a standalone modal dialog.
  if (auto* view_window = dynamic_cast<ViewWindow*>(window); view_window && view_window->alive()) {
    view_window->attach_dialog(dialog, of_page);
    return;
  }
  gtk_window_set_modal(dialog, TRUE);
  present_alert_dialog(dialog);
}

void GtkApp::menu_event(std::string_view id) {
  if (!spec_.menu_event_handler) return;
  // Exceptions from the program's handler are logged and swallowed.
  try {
    spec_.menu_event_handler(*this, id);
  } catch (...) {
    std::fprintf(stderr, "the menu-event handler failed\n");
  }
}

// Looks up the build spec's managed state by its type.
void* GtkApp::state_ptr(std::type_index type) { return common::managed_state(spec_.states, type); }

}  // namespace lurdek::shell::gtk

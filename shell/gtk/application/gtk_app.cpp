// The application's build, its window registry and what it lends the windows and pages.
#include "application/gtk_app.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "application/close_under_grab.hpp"
#include "desktop/program_icon.hpp"
#include "dialogs/alert.hpp"
#include "downloads/downloads.hpp"
#include "lurdek/shell/common/managed_state.hpp"
#include "lurdek/shell/common/start_trace.hpp"
#include "menus/tray.hpp"
#include "pages/bridge.hpp"
#include "pages/link_clicks.hpp"
#include "pages/scheme.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

// The per-start key that only the shell's injected relay knows: 32 random bytes as hex.
std::optional<std::string> make_invoke_key() {
  // 32 bytes become 64 hex characters, two per byte.
  unsigned char bytes[32];
  // When the system gives no entropy, no key is made and start fails.
  if (getentropy(bytes, sizeof bytes) != 0) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    // High nibble first, then the low one, so each byte maps to exactly two characters.
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

// A question only the network process answers (the cookie policy, read and dropped): it starts now,
// beside the rest of the set-up, instead of when the first web process asks for it and waits.
void start_network_process(WebKitWebContext* context) {
  WebKitCookieManager* cookies =
      webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
  // The asked-for policy is discarded in the callback; the call only serves to start the network
  // process early and to trace when it answers.
  webkit_cookie_manager_get_accept_policy(
      cookies, nullptr,
      +[](GObject* manager, GAsyncResult* result, gpointer) {
        (void)webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
        common::trace_start_phase("network process answered");
      },
      nullptr);
}

}  // namespace

GtkApp::GtkApp(BuildSpec spec, config::AppContext context)
    : spec_(std::move(spec)), context_(std::move(context)) {}

// Timer and signal sources go first so none fires into a half-destroyed app, then both job pools
// stop, then the single-instance listener. Event routing is reset before the windows are cleared
// because the installed handler holds a pointer to this app.
GtkApp::~GtkApp() {
  for (guint id : signal_sources_) g_source_remove(id);
  workers_.shutdown();
  blocking_.shutdown();
  if (single_instance_) single_instance_->stop();
  stop_routing_closes();
  // Windows go before the app they point to; their signal handlers are disconnected on the way.
  std::lock_guard lock(windows_mutex_);
  windows_.clear();
}

// The order matters: the single-instance check precedes the display, the invoke key precedes the
// page bridge, close routing follows gtk_init_check, and the web context is prepared before menus
// and facilities.
Status GtkApp::start() {
  if (!main_.is_current()) return unexpected(std::string("the shell is built on the main thread"));
  // Before the toolkit opens the display: a second start hands over without one, and ends soon.
  if (auto single = start_single_instance(); !single) return single;
  common::trace_start_phase("single instance listening");

  auto key = make_invoke_key();
  if (!key) return unexpected(std::string("no randomness for the page bridge"));
  invoke_key_ = std::move(*key);

  set_program_names(context_);
  if (!gtk_init_check(nullptr, nullptr)) return unexpected(std::string("cannot open the display"));
  common::trace_start_phase("toolkit");
  route_closes_under_grab(*this);
  set_program_class(context_);

  // The default web context is shared, not owned, so it is never released here.
  web_context_ = webkit_web_context_get_default();
  common::trace_start_phase("default web context");
  use_web_process_extension();
  register_local_scheme(*this);
  watch_downloads(web_context_, *this);
  start_network_process(web_context_);
  common::trace_start_phase("web context");

  // A menu builder is optional; when present, its failure stops the start.
  if (spec_.menu_builder) {
    auto menu = spec_.menu_builder(*this);
    if (!menu) return unexpected(menu.error());
    menu_ = std::move(*menu);
  }
  return set_up_facilities();
}

std::shared_ptr<WebViewWindow> GtkApp::webview_window(std::string_view label) { return find_window(label); }

// Linear search by label under the lock; labels are unique, so the first match is the only one.
std::shared_ptr<ViewWindow> GtkApp::find_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

// Returns a copy made under the lock, so callers can iterate and even close windows, which erases
// from windows_, without holding the mutex.
std::vector<std::shared_ptr<ViewWindow>> GtkApp::windows_in_order() {
  std::lock_guard lock(windows_mutex_);
  return windows_;
}

std::vector<std::shared_ptr<WebViewWindow>> GtkApp::webview_windows() {
  std::lock_guard lock(windows_mutex_);
  // Converts each entry to the base pointer type while the lock is held.
  return {windows_.begin(), windows_.end()};
}

// A window needs a non-empty label that no open window already has; it is registered only after
// ViewWindow::create succeeds.
Expected<std::shared_ptr<WebViewWindow>> GtkApp::build_window(WindowBuilder builder) {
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

void GtkApp::window_load_started() {
  // std::exchange returns the old flag, so only the first load in the app's life sets the default
  // icon.
  if (std::exchange(default_icon_set_, true)) return;
  set_default_icon(context_);
  common::trace_start_phase("default icon");
}

// The window's geometry is saved into the loaded records only when the geometry facility exists
// and the window gives a record. Removal compares addresses, so only this window's entry goes,
// even if its label were shared.
void GtkApp::window_destroyed(ViewWindow& window) {
  if (geometry_) {
    if (auto record = window.geometry_to_save()) geometry_records_[window.label()] = *record;
  }
  events_.forget_window(window.label());
  hidden_by_menu_.erase(window.label());
  std::lock_guard lock(windows_mutex_);
  std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
}

GRef<WebKitUserContentManager> GtkApp::make_content_manager() {
  // The bridge manager is made first, then the link-click watch is added to it; connect_content
  // later wires both to a window.
  auto content = make_bridge_content_manager(*this);
  add_link_click_watch(content.get());
  return content;
}

void GtkApp::connect_content(ViewWindow& window, WebKitUserContentManager* content) {
  connect_bridge(window, content);
  connect_link_clicks(window, content);
}

void GtkApp::spawn(std::function<void()> job) {
  // A job refused by the pool, because it has shut down, is dropped with only a message to stderr.
  if (!workers_.spawn(std::move(job))) std::fprintf(stderr, "worker job dropped: the run time has ended\n");
}

void GtkApp::spawn_blocking(std::function<void()> job) {
  if (!blocking_.spawn(std::move(job)))
    std::fprintf(stderr, "blocking job dropped: the run time has ended\n");
}

Expected<std::shared_ptr<TrayIcon>> GtkApp::build_tray(TraySpec spec) {
  if (!main_.is_current()) return unexpected(std::string("the tray is built on the main thread"));
  // One item per process: its bus name and object path are the process's own.
  if (tray_) return unexpected(std::string("the tray icon exists already"));
  auto tray = Tray::create(main_, context_, std::move(spec),
                           [this](Activation activation) { activation_.keep(std::move(activation)); });
  if (!tray) return unexpected(tray.error());
  tray_ = *tray;
  return std::shared_ptr<TrayIcon>(*tray);
}

void GtkApp::show_alert(WebViewWindow* window, AlertSpec spec, std::function<void(AlertResponse)> done) {
  // of_page is read before spec is moved into the dialog.
  const bool of_page = spec.of_page;
  GtkWindow* dialog = make_alert_dialog(std::move(spec), std::move(done));
  // A live view window takes the dialog as its own; otherwise the dialog is shown alone and modal.
  if (auto* view_window = dynamic_cast<ViewWindow*>(window); view_window && view_window->alive()) {
    view_window->attach_dialog(dialog, of_page);
    return;
  }
  gtk_window_set_modal(dialog, TRUE);
  present_alert_dialog(dialog);
}

// The lookup is by type among the states the spec registered.
void* GtkApp::state_ptr(std::type_index type) { return common::managed_state(spec_.states, type); }

}  // namespace lurdek::shell::gtk

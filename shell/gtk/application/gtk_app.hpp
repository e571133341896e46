#pragma once
// The application on GTK: the run loop, the window registry, the facilities, the threads and the
// shared state, reached by the program through AppHandle.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/activation.hpp"
#include "lurdek/shell/app.hpp"
#include "lurdek/shell/common/autostart.hpp"
#include "lurdek/shell/common/blocking_pool.hpp"
#include "lurdek/shell/common/geometry_store.hpp"
#include "lurdek/shell/common/single_instance.hpp"
#include "lurdek/shell/common/worker_pool.hpp"
#include "pages/event_bus.hpp"
#include "pages/page_host.hpp"
#include "support/glib_ptr.hpp"
#include "support/main_thread.hpp"
#include "web_process/navigation_guard.hpp"

namespace lurdek::shell::gtk {

class ViewWindow;
class Tray;

class GtkApp final : public App, public AppHandle, public PageHost {
 public:
  GtkApp(BuildSpec spec, config::AppContext context);
  ~GtkApp() override;

  // The build on the main thread: the single-instance hand-over (before the display is opened), then
  // the web context, the application menu and the other facilities in order. A second start hands
  // over to the running instance and ends the process with status 0 here.
  Status start();

  // App
  AppHandle& handle() override { return *this; }
  int run(RunEventHandler handler) override;

  // AppHandle
  const config::AppContext& context() const override { return context_; }
  std::shared_ptr<WebViewWindow> webview_window(std::string_view label) override;
  std::vector<std::shared_ptr<WebViewWindow>> webview_windows() override;
  Expected<std::shared_ptr<WebViewWindow>> build_window(WindowBuilder builder) override;
  bool on_main_thread() const override { return main_.is_current(); }
  Status run_on_main(std::function<void()> job) override { return main_.run(std::move(job)); }
  void spawn(std::function<void()> job) override;
  void spawn_blocking(std::function<void()> job) override;
  void exit(int code) override;
  Expected<std::filesystem::path> app_config_dir() override;
  Expected<std::filesystem::path> app_log_dir() override;
  Expected<std::filesystem::path> download_dir() override;
  Status open_url(std::string_view url) override;
  Status reveal_item(const std::filesystem::path& path) override;
  std::optional<std::string> system_proxy_for(std::string_view url) override;
  Expected<bool> autostart_is_enabled() override;
  Status autostart_enable() override;
  Status autostart_disable() override;
  void listen_open_url(std::function<void(std::string_view payload)> listener) override;
  Expected<std::shared_ptr<TrayIcon>> build_tray(TraySpec spec) override;
  void show_alert(WebViewWindow* window, AlertSpec spec, std::function<void(AlertResponse)> done) override;

  // WindowHost: what the view windows need.
  MainThread& main_thread() override { return main_; }
  WebKitWebContext* web_context() const override { return web_context_; }
  const std::optional<Menu>& menu() const override { return menu_; }
  void menu_event(std::string_view id) override;
  void predefined_menu_action(PredefinedItem item, ViewWindow& window) override;
  std::optional<common::WindowGeometry> remembered_geometry(const std::string& label,
                                                            const DecorationsOf& decorations) const override;
  void window_destroyed(ViewWindow& window) override;
  GRef<WebKitUserContentManager> make_content_manager() override;
  void connect_content(ViewWindow& window, WebKitUserContentManager* content) override;
  bool exiting() const override { return exiting_; }
  void guard_navigation(const std::string& url) override;  // application/web_process_extension.cpp
  std::uint64_t next_user_activation() override { return ++user_activations_; }
  std::optional<Activation> take_activation() override { return activation_.take(); }
  void window_load_started() override;

  // PageHost: what the bridge, the packed scheme and the page commands need.
  const std::string& invoke_key() const override { return invoke_key_; }
  const CommandDispatcher& dispatcher() const override { return spec_.dispatcher; }
  EventBus& events() override { return events_; }
  std::shared_ptr<ViewWindow> find_window(std::string_view label) override;
  std::vector<std::shared_ptr<ViewWindow>> windows_in_order() override;
  std::optional<std::string> current_link() const override;  // main thread only
  bool save_geometry_now() override;
  std::optional<std::string> geometry_file_name() const override;

 protected:
  void* state_ptr(std::type_index type) override;

 private:
  Status start_single_instance();
  void use_web_process_extension();  // application/web_process_extension.cpp
  Status set_up_facilities();
  void second_start(common::SecondStart start);
  void deliver_links(const std::vector<std::string>& args);
  void request_exit(int code);
  void ready();
  void finish(int code);
  void hide_all_windows();
  void end_at_once_if_busy(int code);
  void save_geometry();      // remember_geometry(), then write_geometry()
  void remember_geometry();  // the windows' geometry as it is now
  void write_geometry();     // the remembered records into the file

  BuildSpec spec_;
  config::AppContext context_;
  MainThread main_;
  common::WorkerPool workers_;
  common::BlockingPool blocking_;
  WebKitWebContext* web_context_ = nullptr;  // the default context: lives as long as the process
  std::string invoke_key_;
  std::optional<Menu> menu_;
  EventBus events_;

  std::mutex windows_mutex_;  // the registry is read from workers (webview_window)
  std::vector<std::shared_ptr<ViewWindow>> windows_;

  // Facilities, present when registered.
  std::unique_ptr<common::SingleInstance> single_instance_;
  std::function<void(AppHandle&, std::vector<std::string>, std::string)> on_second_instance_;
  bool has_link_delivery_ = false;
  bool has_opener_ = false;
  std::optional<common::Autostart> autostart_;
  std::optional<common::GeometryStore> geometry_;
  common::GeometryMap geometry_records_;                                   // main thread only
  std::vector<std::function<void(std::string_view)>> open_url_listeners_;  // main thread only
  std::string current_links_;             // the last URL-open payload; main thread only
  std::set<std::string> hidden_by_menu_;  // windows the Hide item hid, for Show All

  std::shared_ptr<Tray> tray_;
  PendingActivation activation_;  // main thread only

  RunEventHandler handler_;
  GRef<GMainLoop> loop_;
  bool ready_done_ = false;
  bool exit_requested_ = false;
  std::atomic<bool> exiting_{false};  // from the request to exit on; read from workers too
  web_process::GuardedUrls guarded_;  // main thread only: handed to each web process that starts
  std::uint64_t user_activations_ = 0;
  bool setup_failed_ = false;
  bool default_icon_set_ = false;  // main thread only
  int exit_code_ = 0;
  std::vector<guint> signal_sources_;
};

}  // namespace lurdek::shell::gtk

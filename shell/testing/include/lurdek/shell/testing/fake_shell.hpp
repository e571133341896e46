#pragma once
// The shell's test double: a backend whose application records what the program asks of it and lets
// a test drive run events, window handlers, threads and command calls, deterministically on one thread.
//
// Threads are simulated: the test's thread is the main thread; spawn() and spawn_blocking() queue jobs,
// and drain() runs them with on_main_thread() false, so code that posts from a worker really posts.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lurdek/shell/app.hpp"
#include "lurdek/shell/common/managed_state.hpp"

namespace lurdek::shell::testing {

class FakeApp;

// The simulated threads: a main queue, a worker queue and a blocking-pool queue.
class FakeRuntime {
 public:
  FakeRuntime();

  // True on the thread that made the runtime, unless a worker job is running or the test said otherwise.
  bool on_main_thread() const;
  // Makes the test's own code count as worker (false) or main (true) code until changed back.
  void set_on_main(bool on_main);

  void post_main(std::function<void()> job);
  void post_worker(std::function<void()> job);
  void post_blocking(std::function<void()> job);

  // Runs queued jobs until all three queues are empty: main jobs first, then one worker or blocking
  // job at a time (as a worker). Returns how many ran.
  std::size_t drain();
  // Runs only the main queue until it is empty.
  std::size_t run_main_jobs();
  std::size_t pending() const;

 private:
  std::optional<std::function<void()>> pop(std::deque<std::function<void()>>& queue);
  friend class AsWorker;

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> main_, worker_, blocking_;
  std::thread::id main_thread_;
  bool on_main_ = true;
};

// Makes the enclosed code run as worker code (on_main_thread() false).
class AsWorker {
 public:
  explicit AsWorker(FakeRuntime& runtime);
  ~AsWorker();
  AsWorker(const AsWorker&) = delete;
  AsWorker& operator=(const AsWorker&) = delete;

 private:
  FakeRuntime& runtime_;
  bool was_on_main_;
};

class FakeRelatedView : public RelatedView {
 public:
  explicit FakeRelatedView(std::string label) : label(std::move(label)) {}
  std::string label;  // the window whose view asked
};

class FakeScriptDialog : public ScriptDialog {
 public:
  FakeScriptDialog(Kind kind, std::string message, std::optional<std::string> default_text);
  Kind kind() const override { return kind_; }
  const std::string& message() const override { return message_; }
  const std::optional<std::string>& default_text() const override { return default_text_; }
  void answer(bool confirmed, std::optional<std::string> text = std::nullopt) override;

  bool answered() const { return answers_ > 0; }
  int answer_count() const { return answers_; }  // every call, also the ignored ones
  bool confirmed() const { return confirmed_; }  // of the first answer
  const std::optional<std::string>& text() const { return text_; }

 private:
  Kind kind_;
  std::string message_;
  std::optional<std::string> default_text_;
  int answers_ = 0;
  bool confirmed_ = false;
  std::optional<std::string> text_;
};

class FakeWindow : public WebViewWindow, public std::enable_shared_from_this<FakeWindow> {
 public:
  // What the queries answer; operations change it as a window would.
  struct State {
    bool visible = true;
    bool focused = false;
    bool minimized = false;
    PhysicalPosition position;
    PhysicalSize size{800, 600};
    std::string title;
  };

  FakeWindow(WindowBuilder builder, std::weak_ptr<FakeRuntime> runtime,
             std::function<void(FakeWindow&)> on_destroyed);

  const std::string& label() const override { return builder_.label; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status close() override;
  Status navigate(const url::Url& url) override;
  Status eval(std::string script) override;
  Expected<bool> is_visible() override;
  Expected<bool> is_focused() override;
  Expected<bool> is_minimized() override;
  Expected<PhysicalPosition> outer_position() override;
  Expected<PhysicalSize> inner_size() override;
  Expected<std::string> title() override;
  void on_window_event(WindowEventListener listener) override;
  Status set_script_dialog_handler(ScriptDialogHandler handler) override;

  // Every operation that took effect, in order: "show", "hide", "unminimize", "set_focus", "close",
  // "navigate <href>", "eval <script>". Operations made off the main thread appear once drained.
  const std::vector<std::string>& ops() const { return ops_; }
  void clear_ops() { ops_.clear(); }
  State& state() { return state_; }
  const WindowBuilder& builder() const { return builder_; }
  std::optional<url::Url> current_url() const { return url_; }
  bool destroyed() const { return destroyed_; }

  // Makes an operation ("show", "navigate", ...) or a query ("is_visible", "outer_position", ...)
  // fail with the error; none lets it succeed again.
  void fail(const std::string& name, std::optional<std::string> error);

  // Raises a window event to the listeners; true when one prevented the close.
  bool raise(WindowEventKind kind);
  // The close button: CloseRequested, then (unless prevented) the window is destroyed.
  bool request_close();

  // The builder's handlers, as the web view would call them.
  // True without a handler; by default as if the user had clicked a link.
  bool decide_navigation(const url::Url& url, const NavigationCause& cause = user_navigation);
  void page_load(const url::Url& url, PageLoadEvent event);
  // The opener of the request is this window's FakeRelatedView; by default each request comes with a
  // user activation of its own, as after a click.
  NewWindowResponse request_new_window(
      const url::Url& url, std::optional<LogicalSize> size = std::nullopt,
      std::optional<LogicalPosition> position = std::nullopt,
      std::optional<std::uint64_t> user_activation = fresh_user_activation());
  // A new user activation, numbered upwards through the process as a backend numbers them.
  static std::uint64_t fresh_user_activation();
  bool download(DownloadEvent& event);  // true without a handler
  // A page's alert/confirm/prompt; the handler (if any) receives it. Returned for the test to inspect.
  std::shared_ptr<FakeScriptDialog> script_dialog(ScriptDialog::Kind kind, std::string message,
                                                  std::optional<std::string> default_text = std::nullopt);
  bool has_script_dialog_handler() const { return static_cast<bool>(script_dialog_handler_); }
  std::shared_ptr<FakeRelatedView> related_view() const { return related_view_; }

 private:
  // Runs the operation at once on the main thread, else posts it (the caller does not wait).
  Status operate(const std::string& name, std::function<void()> effect);
  template <class T>
  Expected<T> query(const std::string& name, T value);
  void destroy();
  friend class FakeApp;  // detaches its windows when it ends

  WindowBuilder builder_;
  std::weak_ptr<FakeRuntime> runtime_;
  std::function<void(FakeWindow&)> on_destroyed_;
  std::shared_ptr<FakeRelatedView> related_view_;
  State state_;
  std::optional<url::Url> url_;
  std::vector<std::string> ops_;
  std::map<std::string, std::string> failures_;
  std::vector<WindowEventListener> listeners_;
  ScriptDialogHandler script_dialog_handler_;
  bool destroyed_ = false;
};

class FakeTray : public TrayIcon {
 public:
  Status set_checked(std::string_view item_id, bool checked) override;
  std::map<std::string, bool, std::less<>> checked;  // last state set per item
  std::optional<std::string> failure;                // set_checked fails with it
};

// A call of a page script made through FakeApp::invoke; answered once the program answers.
struct CallResult {
  bool answered = false;
  bool ok = false;
  std::string payload;  // JSON text when ok, else the rejection text
  nlohmann::json json() const { return nlohmann::json::parse(payload, nullptr, false); }
};

struct AlertRecord {
  std::string window_label;  // empty: application-modal
  AlertSpec spec;
  std::function<void(AlertResponse)> done;
  bool answered = false;
};

struct BackendOptions {
  // An earlier instance answers: the build stops at the single-instance facility, records the
  // hand-over and fails with handed_over_error (the real backend ends the process with status 0).
  bool earlier_instance_running = false;
  std::vector<std::string> process_args;  // what a hand-over would send
  std::string process_cwd;
  // run() calls this after Ready (and a drain), drains again, then ends the loop.
  std::function<void(FakeApp&)> scenario;
};

inline constexpr std::string_view handed_over_error = "handed over to the running instance";

class FakeApp : public App, public AppHandle {
 public:
  FakeApp(BuildSpec spec, config::AppContext context, std::shared_ptr<std::vector<std::string>> journal,
          std::function<void(FakeApp&)> scenario);
  ~FakeApp() override;

  // App
  AppHandle& handle() override { return *this; }
  // Ready (setup step first), drain, the scenario, drain, then ExitRequested and Exit with the first
  // requested exit code (0 when none). A failed setup step gives 101.
  int run(RunEventHandler handler) override;

  // AppHandle
  const config::AppContext& context() const override { return context_; }
  std::shared_ptr<WebViewWindow> webview_window(std::string_view label) override;
  std::vector<std::shared_ptr<WebViewWindow>> webview_windows() override;
  Expected<std::shared_ptr<WebViewWindow>> build_window(WindowBuilder builder) override;
  bool on_main_thread() const override { return runtime_->on_main_thread(); }
  Status run_on_main(std::function<void()> job) override;
  void spawn(std::function<void()> job) override { runtime_->post_worker(std::move(job)); }
  void spawn_blocking(std::function<void()> job) override { runtime_->post_blocking(std::move(job)); }
  void exit(int code) override;
  Expected<std::filesystem::path> app_config_dir() override { return config_dir_; }
  Expected<std::filesystem::path> app_log_dir() override { return log_dir_; }
  Expected<std::filesystem::path> download_dir() override { return download_dir_; }
  Status open_url(std::string_view url) override;
  Status reveal_item(const std::filesystem::path& path) override;
  std::optional<std::string> system_proxy_for(std::string_view url) override;
  Expected<bool> autostart_is_enabled() override;
  Status autostart_enable() override;
  Status autostart_disable() override;
  void listen_open_url(std::function<void(std::string_view payload)> listener) override;
  Expected<std::shared_ptr<TrayIcon>> build_tray(TraySpec spec) override;
  void show_alert(WebViewWindow* window, AlertSpec spec, std::function<void(AlertResponse)> done) override;

  // --- for the test ---
  FakeRuntime& runtime() { return *runtime_; }
  std::size_t drain() { return runtime_->drain(); }

  // The ordered record of the app's life: "menu", "setup:<facility>", "setup-step",
  // "setup-step-failed: <error>", "hook:<facility>:<event>", "handler:<event>", "exit <code>",
  // "build_window <label>". Facilities: single-instance, link-delivery, opener, autostart, window-geometry.
  const std::vector<std::string>& journal() const { return *journal_; }

  // Run events. start() only sets the handler; ready() raises the first Ready (setup step first, once)
  // and returns false when the setup step failed; raise() passes any event to hooks, then the handler.
  void start(RunEventHandler handler) { handler_ = std::move(handler); }
  bool ready();
  void raise(RunEvent event);
  // Ends the loop as run() does: ExitRequested and Exit with the code.
  void finish(int code);
  const std::optional<std::string>& setup_error() const { return setup_error_; }
  const std::vector<int>& exit_requests() const { return exit_requests_; }

  // Menu, tray and link delivery.
  const std::optional<Menu>& menu() const { return menu_; }
  void menu_event(std::string_view id);  // as the platform reports a click
  const std::optional<TraySpec>& tray_spec() const { return tray_spec_; }
  std::shared_ptr<FakeTray> tray() const { return tray_; }
  // As the platform reports a choice in the tray menu or an event of the icon; nothing before build_tray.
  void tray_menu_event(std::string_view id);
  void tray_event(const TrayEvent& event);
  void fail_next_tray(std::string error) { tray_failure_ = std::move(error); }
  // Calls the URL-open listeners with the payload; returns how many there were.
  std::size_t deliver_open_url(std::string_view payload);

  // The single-instance facility's callback for a second start, queued as a worker job; false when
  // the facility is not registered.
  bool second_instance(std::vector<std::string> args, std::string cwd);

  // A page script's call: the permission decision with the context's tables, then the program's
  // dispatcher (called at once, on the calling thread) for local calls of program commands. A granted
  // shell command is answered with shell_command_answer. Read the result after drain().
  std::shared_ptr<const CallResult> invoke(std::string window_label, std::string command,
                                           nlohmann::json args = nlohmann::json::object(), bool local = true);
  std::string shell_command_answer = "null";
  const std::vector<std::string>& shell_commands_run() const { return shell_commands_run_; }

  // Windows.
  std::shared_ptr<FakeWindow> window(std::string_view label);
  const std::vector<WindowBuilder>& build_requests() const { return build_requests_; }  // every call
  void fail_next_build(std::string error) { build_failure_ = std::move(error); }

  // Opener and start at login.
  const std::vector<std::string>& opened_urls() const { return opened_urls_; }
  const std::vector<std::filesystem::path>& revealed_paths() const { return revealed_paths_; }
  std::optional<std::string> open_url_failure, reveal_failure;
  std::optional<std::string> system_proxy;  // what system_proxy_for answers
  bool autostart_enabled = false;
  std::optional<std::string> autostart_failure;           // all three autostart calls fail with it
  std::optional<std::string> autostart_question_failure;  // only autostart_is_enabled fails with it
  std::optional<std::string> autostart_change_failure;    // only enable and disable fail with it
  std::vector<std::string> autostart_calls;               // "is_enabled", "enable", "disable" in order

  // Alerts, answered by the test.
  std::vector<AlertRecord>& alerts() { return alerts_; }
  // Calls the alert's completion once; false when already answered or out of range.
  bool answer_alert(std::size_t index, AlertResponse response);

  // Folders: a path, or an error (lurdek::unexpected("...")) to make the query fail.
  void set_app_config_dir(Expected<std::filesystem::path> dir) { config_dir_ = std::move(dir); }
  void set_app_log_dir(Expected<std::filesystem::path> dir) { log_dir_ = std::move(dir); }
  void set_download_dir(Expected<std::filesystem::path> dir) { download_dir_ = std::move(dir); }

  // Makes run_on_main fail with the error (the job is dropped); none makes it work again.
  std::optional<std::string> run_on_main_failure;

  // Main-thread-only calls made off the main thread, e.g. "build_window off the main thread".
  const std::vector<std::string>& thread_violations() const { return thread_violations_; }

  // What the facilities were registered with.
  const std::vector<Facility>& facilities() const { return spec_.facilities; }

  // The build itself (called by FakeBackend): the menu, then the facilities' set-up hooks in order; with
  // an earlier instance running, the single-instance hook fails it with handed_over_error.
  Status build(bool earlier_instance_running = false);

 protected:
  void* state_ptr(std::type_index type) override { return common::managed_state(spec_.states, type); }

 private:
  void record(std::string entry) { journal_->push_back(std::move(entry)); }
  void pass_to_hooks_and_handler(const RunEvent& event);
  bool main_only(std::string_view what);

  BuildSpec spec_;
  config::AppContext context_;
  std::shared_ptr<std::vector<std::string>> journal_;
  std::function<void(FakeApp&)> scenario_;
  std::shared_ptr<FakeRuntime> runtime_;
  RunEventHandler handler_;
  bool ready_done_ = false;
  std::optional<std::string> setup_error_;
  std::vector<int> exit_requests_;
  std::optional<Menu> menu_;
  std::optional<TraySpec> tray_spec_;
  std::shared_ptr<FakeTray> tray_;
  std::optional<std::string> tray_failure_;
  std::vector<std::function<void(std::string_view)>> open_url_listeners_;
  std::vector<std::string> shell_commands_run_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<WindowBuilder> build_requests_;
  std::optional<std::string> build_failure_;
  std::vector<std::string> opened_urls_;
  std::vector<std::filesystem::path> revealed_paths_;
  std::vector<AlertRecord> alerts_;
  Expected<std::filesystem::path> config_dir_ = unexpected(std::string("no application-support folder set"));
  Expected<std::filesystem::path> log_dir_ = unexpected(std::string("no logs folder set"));
  Expected<std::filesystem::path> download_dir_ = unexpected(std::string("no Downloads folder set"));
  std::vector<std::string> thread_violations_;
};

class FakeBackend : public Backend {
 public:
  explicit FakeBackend(BackendOptions options = {}) : options_(std::move(options)) {}

  // Makes a FakeApp and runs its build; a failing menu builder or an earlier instance fails it.
  Expected<std::unique_ptr<App>> build(BuildSpec spec, config::AppContext context) override;

  BackendOptions& options() { return options_; }
  // The last built app (not owned, valid while it lives); null before a build or after a failed one.
  FakeApp* app() const { return app_; }
  // The journal of the last build, kept also when it failed.
  const std::vector<std::string>& journal() const { return *journal_; }
  // Hand-overs to an earlier instance: the args and cwd sent.
  const std::vector<std::pair<std::vector<std::string>, std::string>>& hand_overs() const {
    return hand_overs_;
  }

 private:
  BackendOptions options_;
  FakeApp* app_ = nullptr;
  std::shared_ptr<std::vector<std::string>> journal_ = std::make_shared<std::vector<std::string>>();
  std::vector<std::pair<std::vector<std::string>, std::string>> hand_overs_;
};

// Names for journal entries.
std::string_view facility_name(const Facility& facility);
std::string_view run_event_name(RunEventKind kind);

}  // namespace lurdek::shell::testing

/*
 * Implements the fake application that the shell's tests drive in place of a real backend. build()
 * and the run-event methods record each step in the shared journal, and run() chains ready(),
 * drain(), the scenario and finish(). Thread rules go through FakeRuntime: main-only calls made
 * off the main thread land in thread_violations_, and worker or blocking jobs wait until a drain.
 * invoke() passes a page call through the permission tables before any program code sees it.
 * Windows live in windows_ until each one's destroy callback erases it.
 */
#include <cstdio>

#include "lurdek/config/permissions.hpp"
#include "lurdek/shell/testing/fake_shell.hpp"

namespace lurdek::shell::testing {

// Visits the facility variant and returns the journal name for whichever alternative it holds.
std::string_view facility_name(const Facility& facility) {
  struct Namer {
    std::string_view operator()(const SingleInstanceFacility&) const { return "single-instance"; }
    std::string_view operator()(const LinkDeliveryFacility&) const { return "link-delivery"; }
    std::string_view operator()(const OpenerFacility&) const { return "opener"; }
    std::string_view operator()(const AutostartFacility&) const { return "autostart"; }
    std::string_view operator()(const WindowGeometryFacility&) const { return "window-geometry"; }
  };
  return std::visit(Namer{}, facility);
}

std::string_view run_event_name(RunEventKind kind) {
  switch (kind) {
    case RunEventKind::Ready:
      return "Ready";
    case RunEventKind::Reopen:
      return "Reopen";
    case RunEventKind::ExitRequested:
      return "ExitRequested";
    case RunEventKind::Exit:
      return "Exit";
    case RunEventKind::Other:
      return "Other";
  }
  // Reached only by a kind value outside the listed enumerators.
  return "Other";
}

FakeApp::FakeApp(BuildSpec spec, config::AppContext context,
                 std::shared_ptr<std::vector<std::string>> journal, std::function<void(FakeApp&)> scenario)
    : spec_(std::move(spec)),
      context_(std::move(context)),
      journal_(std::move(journal)),
      scenario_(std::move(scenario)),
      runtime_(std::make_shared<FakeRuntime>()) {}

// Each window's callback captures this and erases from windows_, so it must be cleared before
// windows_ is freed.
FakeApp::~FakeApp() {
  // Windows the program still holds must not reach back into a gone app.
  for (auto& window : windows_) window->on_destroyed_ = nullptr;
}

// A failing menu builder returns before any facility is recorded. For facilities [opener,
// single-instance, autostart] with an earlier instance, the journal gets "setup:opener",
// "setup:single-instance" and "handed-over", and autostart never appears.
Status FakeApp::build(bool earlier_instance_running) {
  if (spec_.menu_builder) {
    auto menu = spec_.menu_builder(*this);
    if (!menu) return unexpected(menu.error());
    menu_ = std::move(*menu);
    record("menu");
  }
  for (const auto& facility : spec_.facilities) {
    record("setup:" + std::string(facility_name(facility)));
    if (earlier_instance_running && std::holds_alternative<SingleInstanceFacility>(facility)) {
      // The real facility ends this process with status 0 here, before the later facilities.
      record("handed-over");
      return unexpected(std::string(handed_over_error));
    }
  }
  return {};
}

// Only records the violation; each caller decides whether to refuse the call.
bool FakeApp::main_only(std::string_view what) {
  if (on_main_thread()) return true;
  thread_violations_.push_back(std::string(what) + " off the main thread");
  return false;
}

// --- run events ---

void FakeApp::pass_to_hooks_and_handler(const RunEvent& event) {
  // Every facility gets a hook entry in registration order before the handler entry, which is
  // recorded even when no handler is set.
  const std::string name(run_event_name(event.kind));
  for (const auto& facility : spec_.facilities)
    record("hook:" + std::string(facility_name(facility)) + ":" + name);
  record("handler:" + name);
  if (handler_) handler_(*this, event);
}

bool FakeApp::ready() {
  // Ready is raised at most once; later calls only report whether the setup step succeeded.
  if (ready_done_) return !setup_error_;
  ready_done_ = true;
  if (spec_.setup) {
    record("setup-step");
    auto status = spec_.setup(*this);
    // On failure, Ready never reaches the hooks or the handler, and run() returns 101.
    if (!status) {
      setup_error_ = status.error();
      record("setup-step-failed: " + status.error());
      std::fprintf(stderr, "Failed to setup app: %s\n", status.error().c_str());
      return false;
    }
  }
  pass_to_hooks_and_handler(RunEvent{RunEventKind::Ready});
  return true;
}

void FakeApp::raise(RunEvent event) {
  // Routing Ready through ready() keeps it from being raised twice.
  if (event.kind == RunEventKind::Ready) {
    ready();
    return;
  }
  pass_to_hooks_and_handler(event);
}

void FakeApp::finish(int code) {
  raise(RunEvent{RunEventKind::ExitRequested, false, code});
  raise(RunEvent{RunEventKind::Exit, false, code});
}

int FakeApp::run(RunEventHandler handler) {
  handler_ = std::move(handler);
  if (!ready()) return 101;
  drain();
  if (scenario_) {
    scenario_(*this);
    drain();
  }
  // Only the first request counts: exit(3) then exit(5) ends with 3, although both are journaled.
  const int code = exit_requests_.empty() ? 0 : exit_requests_.front();
  finish(code);
  return code;
}

void FakeApp::exit(int code) {
  exit_requests_.push_back(code);
  record("exit " + std::to_string(code));
}

// --- windows and threads ---

std::shared_ptr<WebViewWindow> FakeApp::webview_window(std::string_view label) { return window(label); }

std::shared_ptr<FakeWindow> FakeApp::window(std::string_view label) {
  for (auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

std::vector<std::shared_ptr<WebViewWindow>> FakeApp::webview_windows() {
  return {windows_.begin(), windows_.end()};
}

Expected<std::shared_ptr<WebViewWindow>> FakeApp::build_window(WindowBuilder builder) {
  // Every call is kept, even those refused below.
  build_requests_.push_back(builder);
  if (!main_only("build_window")) return unexpected(std::string("build_window off the main thread"));
  // The forced failure applies to one build only.
  if (build_failure_) {
    auto error = std::move(*build_failure_);
    build_failure_.reset();
    return unexpected(std::move(error));
  }
  // Labels are unique among live windows; a destroyed window's label can be reused.
  if (window(builder.label)) return unexpected("a window labelled " + builder.label + " already exists");
  record("build_window " + builder.label);
  // Erases by identity, so only the window being destroyed leaves windows_.
  auto window = std::make_shared<FakeWindow>(std::move(builder), runtime_, [this](FakeWindow& gone) {
    std::erase_if(windows_, [&gone](const auto& w) { return w.get() == &gone; });
  });
  windows_.push_back(window);
  return std::static_pointer_cast<WebViewWindow>(window);
}

Status FakeApp::run_on_main(std::function<void()> job) {
  // A forced failure drops the job. On the main thread the job runs before this returns; otherwise
  // it waits for drain() or run_main_jobs().
  if (run_on_main_failure) return unexpected(*run_on_main_failure);
  if (on_main_thread()) {
    job();
  } else {
    runtime_->post_main(std::move(job));
  }
  return {};
}

// --- facilities ---

Status FakeApp::open_url(std::string_view url) {
  if (open_url_failure) return unexpected(*open_url_failure);
  opened_urls_.emplace_back(url);
  return {};
}

std::optional<std::string> FakeApp::system_proxy_for(std::string_view) { return system_proxy; }

Status FakeApp::reveal_item(const std::filesystem::path& path) {
  if (reveal_failure) return unexpected(*reveal_failure);
  revealed_paths_.push_back(path);
  return {};
}

Expected<bool> FakeApp::autostart_is_enabled() {
  autostart_calls.emplace_back("is_enabled");
  // The call is logged before any failure, and the shared failure takes precedence over the
  // question-only one.
  if (autostart_failure) return unexpected(*autostart_failure);
  if (autostart_question_failure) return unexpected(*autostart_question_failure);
  return autostart_enabled;
}

Status FakeApp::autostart_enable() {
  autostart_calls.emplace_back("enable");
  if (autostart_failure) return unexpected(*autostart_failure);
  if (autostart_change_failure) return unexpected(*autostart_change_failure);
  autostart_enabled = true;
  return {};
}

Status FakeApp::autostart_disable() {
  autostart_calls.emplace_back("disable");
  if (autostart_failure) return unexpected(*autostart_failure);
  if (autostart_change_failure) return unexpected(*autostart_change_failure);
  autostart_enabled = false;
  return {};
}

void FakeApp::listen_open_url(std::function<void(std::string_view payload)> listener) {
  open_url_listeners_.push_back(std::move(listener));
}

std::size_t FakeApp::deliver_open_url(std::string_view payload) {
  // Iterates a copy, so a listener that adds listeners does not disturb the loop; new ones first
  // hear the next delivery.
  auto listeners = open_url_listeners_;
  for (auto& listener : listeners) listener(payload);
  return listeners.size();
}

Expected<std::shared_ptr<TrayIcon>> FakeApp::build_tray(TraySpec spec) {
  if (!main_only("build_tray")) return unexpected(std::string("build_tray off the main thread"));
  if (tray_failure_) {
    auto error = std::move(*tray_failure_);
    tray_failure_.reset();
    return unexpected(std::move(error));
  }
  tray_spec_ = std::move(spec);
  tray_ = std::make_shared<FakeTray>();
  return std::static_pointer_cast<TrayIcon>(tray_);
}

void FakeApp::tray_menu_event(std::string_view id) {
  // build_tray sets tray_ and tray_spec_ together, so a non-null tray_ means tray_spec_ holds a
  // value.
  if (tray_ && tray_spec_->on_menu_event) tray_spec_->on_menu_event(*tray_, id);
}

void FakeApp::tray_event(const TrayEvent& event) {
  if (tray_ && tray_spec_->on_tray_event) tray_spec_->on_tray_event(*tray_, event);
}

void FakeApp::menu_event(std::string_view id) {
  if (spec_.menu_event_handler) spec_.menu_event_handler(*this, id);
}

void FakeApp::show_alert(WebViewWindow* window, AlertSpec spec, std::function<void(AlertResponse)> done) {
  // The violation is recorded, but the alert is still stored for the test to answer.
  main_only("show_alert");
  alerts_.push_back({window ? window->label() : std::string(), std::move(spec), std::move(done), false});
}

bool FakeApp::answer_alert(std::size_t index, AlertResponse response) {
  // Each alert can be answered once.
  if (index >= alerts_.size() || alerts_[index].answered) return false;
  alerts_[index].answered = true;
  auto done = alerts_[index].done;  // the completion may show another alert
  if (done) done(std::move(response));
  return true;
}

bool FakeApp::second_instance(std::vector<std::string> args, std::string cwd) {
  for (const auto& facility : spec_.facilities) {
    // Only the first single-instance facility is used. Without a callback the result is still true
    // and nothing is queued. The arguments move into a worker job that runs at the next drain.
    if (const auto* single = std::get_if<SingleInstanceFacility>(&facility)) {
      auto callback = single->on_second_instance;
      if (!callback) return true;
      runtime_->post_worker([this, callback, args = std::move(args), cwd = std::move(cwd)]() mutable {
        callback(*this, std::move(args), std::move(cwd));
      });
      return true;
    }
  }
  return false;
}

// --- page-script calls ---

std::shared_ptr<const CallResult> FakeApp::invoke(std::string window_label, std::string command,
                                                  nlohmann::json args, bool local) {
  auto result = std::make_shared<CallResult>();
  // The lambda holds the result, so an answer arriving after invoke returns still reaches the
  // caller's pointer.
  auto answer = [result](bool ok, std::string payload) {
    result->answered = true;
    result->ok = ok;
    result->payload = std::move(payload);
  };
  const config::CallContext call{local, window_label};
  // The permission tables decide before any program code runs; a refusal or a shell command is
  // answered at once.
  switch (config::decide_call(context_.permission_tables, command, call)) {
    case config::CallDecision::NotAllowed:
      answer(false, config::not_allowed_error(command));
      return result;
    case config::CallDecision::RunShellCommand:
      shell_commands_run_.push_back(command);
      answer(true, shell_command_answer);
      return result;
    case config::CallDecision::ToProgram:
      break;
  }
  // Answers travel back to the main thread, as the real bridge posts them.
  std::weak_ptr<FakeRuntime> runtime = runtime_;
  // An answer given off the main thread is posted to the main queue. For example, a dispatcher
  // that spawns a worker which responds needs one drain, which runs the worker job and then the
  // posted answer. Once the runtime is gone, the answer is written directly.
  CommandRequest request(
      command, std::move(args), window_label, [runtime, answer](bool ok, std::string payload) {
        auto loop = runtime.lock();
        if (loop && !loop->on_main_thread()) {
          loop->post_main(
              [answer, ok, payload = std::move(payload)]() mutable { answer(ok, std::move(payload)); });
        } else {
          answer(ok, std::move(payload));
        }
      });
  // This copy keeps the call alive, so "not found" is its answer when the dispatcher declines.
  const bool taken = spec_.dispatcher && spec_.dispatcher(*this, request);
  if (!taken) request.reject(config::not_found_error(command));
  return result;
}

}  // namespace lurdek::shell::testing

#pragma once
// The application handle the program works through, and the builder that starts the shell.
// The same program code runs on the GTK backend and on the test double.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "lurdek/config/app_context.hpp"
#include "lurdek/expected.hpp"
#include "lurdek/shell/command.hpp"
#include "lurdek/shell/menu.hpp"
#include "lurdek/shell/types.hpp"
#include "lurdek/shell/window.hpp"

namespace lurdek::shell {

class AppHandle;

// An event of the tray icon. On Linux a tray host reports whole clicks only; the GTK backend passes each
// once, as the button goes up: left (Activate), middle (SecondaryActivate), right (ContextMenu).
struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  bool button_up = true;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Sets the mark of a check item of the tray menu (main thread only).
  virtual Status set_checked(std::string_view item_id, bool checked) = 0;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::optional<config::Icon> icon;  // none, or one the platform cannot take: the backend's own image
  std::vector<MenuEntry> menu;       // items, check items, separators and submenus
  bool menu_on_left_click = false;   // false: a left click is an event of the icon, not the menu
  // Both called on the main thread with the tray they belong to.
  std::function<void(TrayIcon& tray, std::string_view item_id)> on_menu_event;
  std::function<void(TrayIcon& tray, const TrayEvent& event)> on_tray_event;
};

// The shell's five facilities, registered in order with their settings.
struct SingleInstanceFacility {
  // Runs on a worker thread with the arguments and working directory of the second start.
  std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)> on_second_instance;
};
struct LinkDeliveryFacility {};
struct OpenerFacility {};
struct AutostartFacility {
  std::vector<std::string> args;  // passed by the autostart entry
};
struct WindowGeometryFacility {
  std::string file_name;  // in the application-support folder
};
using Facility = std::variant<SingleInstanceFacility, LinkDeliveryFacility, OpenerFacility, AutostartFacility,
                              WindowGeometryFacility>;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Shared state registered with the builder, one value per type.
  template <class T>
  T& state() {
    return *static_cast<T*>(state_ptr(std::type_index(typeid(T))));
  }

  virtual const config::AppContext& context() const = 0;

  // Windows.
  virtual std::shared_ptr<WebViewWindow> webview_window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<WebViewWindow>> webview_windows() = 0;
  // Main thread only.
  virtual Expected<std::shared_ptr<WebViewWindow>> build_window(WindowBuilder builder) = 0;

  // Threads: the main loop, the worker pool and the pool for blocking work.
  virtual bool on_main_thread() const = 0;
  virtual Status run_on_main(std::function<void()> job) = 0;  // at once on the main thread, else posted
  virtual void spawn(std::function<void()> job) = 0;
  virtual void spawn_blocking(std::function<void()> job) = 0;
  // Asks the loop to exit with the code; Exit follows.
  virtual void exit(int code) = 0;

  // Paths: application-support folder, logs folder, Downloads folder.
  virtual Expected<std::filesystem::path> app_config_dir() = 0;
  virtual Expected<std::filesystem::path> app_log_dir() = 0;
  virtual Expected<std::filesystem::path> download_dir() = 0;

  // Opener facility: hands the URL to the system's opener and returns once it took it (never waits for
  // the program that handles it).
  virtual Status open_url(std::string_view url) = 0;
  virtual Status reveal_item(const std::filesystem::path& path) = 0;

  // The desktop's proxy for the URL ("http://host:port", "socks5://…"), none for a direct
  // connection. May block: call it off the main thread.
  virtual std::optional<std::string> system_proxy_for(std::string_view url) = 0;

  // Start-at-login facility.
  virtual Expected<bool> autostart_is_enabled() = 0;
  virtual Status autostart_enable() = 0;
  virtual Status autostart_disable() = 0;

  // Link-delivery facility: the URL-open event's listener, called on the main thread with a JSON
  // array of URL texts.
  virtual void listen_open_url(std::function<void(std::string_view payload)> listener) = 0;

  // Tray icon (main thread only); the shell keeps it for the rest of the process's life.
  virtual Expected<std::shared_ptr<TrayIcon>> build_tray(TraySpec spec) = 0;

  // A native message dialog for the window (or application-modal without one); main thread only.
  virtual void show_alert(WebViewWindow* window, AlertSpec spec, std::function<void(AlertResponse)> done) = 0;

 protected:
  virtual void* state_ptr(std::type_index type) = 0;
};

using RunEventHandler = std::function<void(AppHandle&, const RunEvent&)>;
using MenuBuilder = std::function<Expected<Menu>(AppHandle&)>;
using MenuEventHandler = std::function<void(AppHandle&, std::string_view id)>;
// Returns false when the command is not the program's; the shell then answers "not found".
using CommandDispatcher = std::function<bool(AppHandle&, CommandRequest)>;
using SetupStep = std::function<Status(AppHandle&)>;

// Everything the program registers before the build.
struct BuildSpec {
  std::vector<Facility> facilities;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;
  MenuBuilder menu_builder;
  MenuEventHandler menu_event_handler;
  CommandDispatcher dispatcher;
  SetupStep setup;
};

// A built application; run() takes over the calling (main) thread.
class App {
 public:
  virtual ~App() = default;
  virtual AppHandle& handle() = 0;
  // Runs the loop until it exits; returns the exit code.
  virtual int run(RunEventHandler handler) = 0;
};

// What a backend does with a BuildSpec: the GTK backend, or the test double.
class Backend {
 public:
  virtual ~Backend() = default;
  // May end the process with status 0 (a second start handing over to the first).
  virtual Expected<std::unique_ptr<App>> build(BuildSpec spec, config::AppContext context) = 0;
};

class Builder {
 public:
  explicit Builder(Backend& backend) : backend_(backend) {}

  Builder& facility(Facility facility) {
    spec_.facilities.push_back(std::move(facility));
    return *this;
  }
  // One value per type; a second registration of the same type is a fatal programming error.
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    register_state(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
    return *this;
  }
  Builder& menu(MenuBuilder builder) {
    spec_.menu_builder = std::move(builder);
    return *this;
  }
  Builder& on_menu_event(MenuEventHandler handler) {
    spec_.menu_event_handler = std::move(handler);
    return *this;
  }
  Builder& invoke_handler(CommandDispatcher dispatcher) {
    spec_.dispatcher = std::move(dispatcher);
    return *this;
  }
  Builder& setup(SetupStep step) {
    spec_.setup = std::move(step);
    return *this;
  }
  Expected<std::unique_ptr<App>> build(config::AppContext context) {
    return backend_.build(std::move(spec_), std::move(context));
  }

 private:
  void register_state(std::type_index type, std::shared_ptr<void> value);

  Backend& backend_;
  BuildSpec spec_;
};

}  // namespace lurdek::shell

// The shell's own commands for page scripts (run on a worker once the permission tables granted them).
#include "pages/shell_commands.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "lurdek/config/permissions.hpp"
#include "pages/bridge_scripts.hpp"
#include "pages/page_host.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

using json = nlohmann::json;
using Answer = Expected<json>;
using Command = std::function<Answer(PageHost&, const CommandRequest&)>;

// Answered by app.shell_version.
constexpr const char* kShellVersion = "0.1.0";

Answer fail(std::string message) { return unexpected(std::move(message)); }

// The window the command is about: the named one, else the calling page's own.
Expected<std::shared_ptr<ViewWindow>> target_window(PageHost& app, const CommandRequest& request) {
  // The caller's window by default. A "label" argument overrides it: a call from "main" with
  // {label: "settings"} looks up "settings".
  std::string label = request.window_label();
  if (auto named = request.string_arg("label")) label = *named;
  auto window = app.find_window(label);
  if (!window) return unexpected("no window labelled \"" + label + "\"");
  return window;
}

template <class T>
Answer as_json(Expected<T> value) {
  if (!value) return fail(value.error());
  return json(*value);
}

// Answered as {x, y}, or the query's error.
Answer position_json(Expected<PhysicalPosition> p) {
  if (!p) return fail(p.error());
  return json{{"x", p->x}, {"y", p->y}};
}

// Answered as {width, height}, or the query's error.
Answer size_json(Expected<PhysicalSize> s) {
  if (!s) return fail(s.error());
  return json{{"width", s->width}, {"height", s->height}};
}

// A command that only acts answers null once it is done.
Answer done_json(const Status& done) {
  if (!done) return fail(done.error());
  return json(nullptr);
}

// A window query by name: the target window, then the query on it.
Command window_query(std::function<Answer(ViewWindow&)> query) {
  return [query](PageHost& app, const CommandRequest& request) -> Answer {
    auto window = target_window(app, request);
    if (!window) return fail(window.error());
    return query(**window);
  };
}

// args must be an object whose key holds an array of strings. One non-string item rejects the
// whole list: {"paths": ["a", 1]} gives an argument error. An empty array gives an empty list.
Expected<std::vector<std::string>> text_list_arg(const CommandRequest& request, std::string_view key) {
  const json& args = request.args();
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end() || !it->is_array()) return unexpected(config::argument_error(request.command(), key));
  std::vector<std::string> items;
  for (const auto& item : *it) {
    if (!item.is_string()) return unexpected(config::argument_error(request.command(), key));
    items.push_back(item.get<std::string>());
  }
  return items;
}

// Requires a string "path" argument; the path function's value is always a success.
Command path_of(std::function<json(const std::filesystem::path&)> fn) {
  return [fn](PageHost&, const CommandRequest& request) -> Answer {
    auto path = request.string_arg("path");
    if (!path) return fail(path.error());
    return fn(std::filesystem::path(*path));
  };
}

// Only app_config, app_log, download and home are known; any other name keeps the argument error.
// The first three pass on the handle's own error, and home fails when GLib has no home directory.
Answer resolve_directory(PageHost& app, const CommandRequest& request) {
  auto which = request.string_arg("directory");
  if (!which) return fail(which.error());
  Expected<std::filesystem::path> dir = unexpected(config::argument_error(request.command(), "directory"));
  if (*which == "app_config") dir = app.handle().app_config_dir();
  if (*which == "app_log") dir = app.handle().app_log_dir();
  if (*which == "download") dir = app.handle().download_dir();
  if (*which == "home") {
    const char* home = g_get_home_dir();
    if (home) dir = std::filesystem::path(home);
  }
  if (!dir) return fail(dir.error());
  return json(dir->string());
}

// Delivered to the listening pages as a DOM event "lurdek-event" whose detail is JSON text.
Answer emit_event(PageHost& app, const CommandRequest& request, std::optional<std::string> target) {
  auto name = request.string_arg("event");
  if (!name) return fail(name.error());
  // A missing payload is sent as null.
  json payload = nullptr;
  if (request.args().is_object() && request.args().contains("payload")) payload = request.args()["payload"];
  // Without a target, every listener of the event is reached; event.emit_to limits them to one
  // window. Listeners whose window is gone are skipped.
  for (const auto& listener : app.events().listeners(*name, target)) {
    auto window = app.find_window(listener.window_label);
    if (!window) continue;
    // Serialising the detail string again as a JSON string quotes and escapes it, which makes a
    // valid JavaScript string literal. The script runs in the relay world, but the event is
    // dispatched on the document, as the bridge's own events are.
    const std::string detail = json{{"event", *name}, {"id", listener.id}, {"payload", payload}}.dump();
    const std::string script =
        "document.dispatchEvent(new CustomEvent('lurdek-event', {detail: " + json(detail).dump() + "}));";
    (void)window->eval_in_world(script, kRelayWorld);
  }
  // Null whatever the number of listeners reached; the evaluation results are not looked at.
  return json(nullptr);
}

// Built once, on first use, and shared by all workers; each entry maps a command name to its
// handler.
const std::map<std::string, Command, std::less<>>& command_table() {
  static const std::map<std::string, Command, std::less<>> table = {
      {"app.name",
       [](PageHost& app, const CommandRequest&) -> Answer {
         return json(app.handle().context().display_name);
       }},
      {"app.version",
       [](PageHost& app, const CommandRequest&) -> Answer {
         return json(app.handle().context().program_version);
       }},
      {"app.identifier",
       [](PageHost& app, const CommandRequest&) -> Answer {
         return json(app.handle().context().bundle_identifier);
       }},
      {"app.shell_version", [](PageHost&, const CommandRequest&) -> Answer { return json(kShellVersion); }},

      {"event.listen",
       [](PageHost& app, const CommandRequest& request) -> Answer {
         auto name = request.string_arg("event");
         if (!name) return fail(name.error());
         // Answered with the new listener's id as a number.
         return json(app.events().listen(request.window_label(), *name));
       }},
      {"event.unlisten",
       [](PageHost& app, const CommandRequest& request) -> Answer {
         const json& args = request.args();
         // The id must be an unsigned JSON integer; -1 or 1.5 gives an argument error. An unknown
         // id still answers null, since unlisten's result is ignored.
         if (!args.is_object() || !args.contains("id") || !args["id"].is_number_unsigned()) {
           return fail(config::argument_error(request.command(), "id"));
         }
         (void)app.events().unlisten(request.window_label(), args["id"].get<std::uint64_t>());
         return json(nullptr);
       }},
      {"event.emit",
       [](PageHost& app, const CommandRequest& request) { return emit_event(app, request, std::nullopt); }},
      {"event.emit_to",
       [](PageHost& app, const CommandRequest& request) -> Answer {
         auto target = request.string_arg("target");
         if (!target) return fail(target.error());
         return emit_event(app, request, *target);
       }},

      {"path.resolve_directory", resolve_directory},
      {"path.resolve",
       [](PageHost&, const CommandRequest& request) -> Answer {
         auto parts = text_list_arg(request, "paths");
         if (!parts) return fail(parts.error());
         std::error_code ec;
         // On failure, current_path returns an empty path, and the parts are then joined
         // relatively. With cwd "/home/u" and ["a", "../b"], the answer is "/home/u/b". An
         // absolute part replaces everything before it.
         std::filesystem::path result = std::filesystem::current_path(ec);
         for (const auto& part : *parts) result /= part;
         return json(result.lexically_normal().string());
       }},
      {"path.join",
       [](PageHost&, const CommandRequest& request) -> Answer {
         auto parts = text_list_arg(request, "paths");
         if (!parts) return fail(parts.error());
         // An absolute part replaces what came before: ["a", "/b", "c"] gives "/b/c", and ["a",
         // "..", "b"] normalises to "b".
         std::filesystem::path result;
         for (const auto& part : *parts) result /= part;
         return json(result.lexically_normal().string());
       }},
      {"path.normalize",
       path_of([](const std::filesystem::path& p) { return json(p.lexically_normal().string()); })},
      {"path.dirname",
       path_of([](const std::filesystem::path& p) { return json(p.parent_path().string()); })},
      {"path.extname", path_of([](const std::filesystem::path& p) { return json(p.extension().string()); })},
      {"path.basename", path_of([](const std::filesystem::path& p) { return json(p.filename().string()); })},
      {"path.is_absolute", path_of([](const std::filesystem::path& p) { return json(p.is_absolute()); })},

      {"window.get_all_windows",
       [](PageHost& app, const CommandRequest&) -> Answer {
         json labels = json::array();
         for (const auto& window : app.windows_in_order()) labels.push_back(window->label());
         return labels;
       }},
      {"window.inner_position",
       window_query([](ViewWindow& w) { return position_json(w.inner_position()); })},
      {"window.outer_position",
       window_query([](ViewWindow& w) { return position_json(w.outer_position()); })},
      {"window.inner_size", window_query([](ViewWindow& w) { return size_json(w.inner_size()); })},
      {"window.outer_size", window_query([](ViewWindow& w) { return size_json(w.outer_size()); })},
      {"window.scale_factor", window_query([](ViewWindow& w) { return as_json(w.scale_factor()); })},
      {"window.title", window_query([](ViewWindow& w) { return as_json(w.title()); })},
      {"window.is_focused", window_query([](ViewWindow& w) { return as_json(w.is_focused()); })},
      {"window.is_visible", window_query([](ViewWindow& w) { return as_json(w.is_visible()); })},
      {"window.is_maximized", window_query([](ViewWindow& w) { return as_json(w.is_maximized()); })},
      {"window.is_minimized", window_query([](ViewWindow& w) { return as_json(w.is_minimized()); })},
      {"window.is_fullscreen", window_query([](ViewWindow& w) { return as_json(w.is_fullscreen()); })},
      {"window.is_decorated", window_query([](ViewWindow& w) { return as_json(w.is_decorated()); })},
      {"window.is_resizable", window_query([](ViewWindow& w) { return as_json(w.is_resizable()); })},

      {"webview.get_all_webviews",
       [](PageHost& app, const CommandRequest&) -> Answer {
         json views = json::array();
         for (const auto& window : app.windows_in_order()) {
           // label and windowLabel are the same: each window holds one view.
           views.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
         }
         return views;
       }},
      {"webview.webview_position", window_query([](ViewWindow& w) -> Answer {
         auto outer = w.outer_position();
         auto inner = w.inner_position();
         if (!outer || !inner) return fail(!outer ? outer.error() : inner.error());
         // The view's offset inside the window frame: outer (100, 50) and inner (101, 80) give (1,
         // 30). If either query fails, the first error is returned.
         return json{{"x", inner->x - outer->x}, {"y", inner->y - outer->y}};
       })},
      {"webview.webview_size", window_query([](ViewWindow& w) { return size_json(w.inner_size()); })},

      {"autostart.enable",
       [](PageHost& app, const CommandRequest&) -> Answer {
         return done_json(app.handle().autostart_enable());
       }},
      {"autostart.disable",
       [](PageHost& app, const CommandRequest&) -> Answer {
         return done_json(app.handle().autostart_disable());
       }},
      {"autostart.is_enabled",
       [](PageHost& app, const CommandRequest&) -> Answer {
         return as_json(app.handle().autostart_is_enabled());
       }},

      {"deep-link.get_current",
       [](PageHost& app, const CommandRequest&) -> Answer {
         // current_link is for the main thread only, so this worker asks through
         // main_thread().query and waits. The stored payload is JSON text, parsed here without
         // exceptions.
         auto links = app.main_thread().query<std::optional<std::string>>(
             [&app]() -> Expected<std::optional<std::string>> { return app.current_link(); });
         if (!links) return fail(links.error());
         if (!*links) return json(nullptr);
         return json::parse(**links, nullptr, false);
       }},

      {"opener.open_url",
       [](PageHost& app, const CommandRequest& request) -> Answer {
         auto target = request.string_arg("url");
         if (!target) return fail(target.error());
         return done_json(app.handle().open_url(*target));
       }},
      {"opener.reveal_item_in_dir",
       [](PageHost& app, const CommandRequest& request) -> Answer {
         auto path = request.string_arg("path");
         if (!path) return fail(path.error());
         return done_json(app.handle().reveal_item(*path));
       }},

      {"window-state.save_window_state",
       [](PageHost& app, const CommandRequest&) -> Answer {
         // The bool from save_geometry_now is not inspected: only a failed query rejects.
         auto saved =
             app.main_thread().query<bool>([&app]() -> Expected<bool> { return app.save_geometry_now(); });
         if (!saved) return fail(saved.error());
         return json(nullptr);
       }},
      {"window-state.restore_state",
       [](PageHost& app, const CommandRequest& request) -> Answer {
         auto window = target_window(app, request);
         if (!window) return fail(window.error());
         // The copied shared_ptr keeps the window object alive inside the task. The geometry is
         // applied only if a record exists and the window is still alive. The page gets null
         // whether or not a record was found.
         auto done = app.main_thread().query<bool>([&app, w = *window]() -> Expected<bool> {
           auto record = app.remembered_geometry(
               w->label(), [&w](const common::WindowGeometry& r) { return w->decorations(r.decorated); });
           if (record && w->alive()) w->apply_geometry(*record);
           return bool(record);
         });
         if (!done) return fail(done.error());
         return json(nullptr);
       }},
      {"window-state.filename",
       [](PageHost& app, const CommandRequest&) -> Answer {
         auto name = app.geometry_file_name();
         if (!name) return fail("the window-geometry facility is not registered");
         return json(*name);
       }},
  };
  return table;
}

}  // namespace

// Runs on a worker. An unknown name gets the not-found error, and a std::exception from a command
// becomes a rejection with its message.
void run_shell_command(PageHost& app, const CommandRequest& request) {
  const auto& table = command_table();
  auto it = table.find(request.command());
  if (it == table.end()) {
    request.reject(config::not_found_error(request.command()));
    return;
  }
  Answer answer = fail("command " + request.command() + " failed");
  try {
    answer = it->second(app, request);
  } catch (const std::exception& e) {
    answer = fail(e.what());
  }
  if (answer) {
    // Compact output; invalid UTF-8 in strings is replaced rather than making dump throw.
    request.resolve(answer->dump(-1, ' ', false, json::error_handler_t::replace));
  } else {
    request.reject(answer.error());
  }
}

}  // namespace lurdek::shell::gtk

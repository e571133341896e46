/*
 * Turns the started shell into the running program. It sets up the log, builds the main window
 * from `main_window_builder` with the web-view handlers attached, and installs the JS dialogs. It
 * logs the window's visibility, position and size, brings the window forward unless the start was
 * at login, and builds the tray. Only then does it start listening for sign-in return links. A
 * failure to build the window or the tray stops the remaining steps and goes back to the caller as
 * the error.
 */
#include "setup_step.hpp"

#include <cassert>
#include <string>

#include "js_dialogs.hpp"
#include "log.hpp"
#include "lurdek/core/version.hpp"
#include "lurdek/shell/common/start_trace.hpp"
#include "sign_in_return.hpp"
#include "tray.hpp"
#include "webview_handlers.hpp"
#include "window_actions.hpp"

namespace lurdek::app {
namespace {

// Drops the error of a window query so that the log line reads "None" instead of stopping the
// setup.
template <class T>
std::optional<T> value_or_none(Expected<T> result) {
  if (!result) return std::nullopt;  // a failed query only shows as "None"
  return std::move(result).value();
}

std::string some(const std::string& inner) { return "Some(" + inner + ")"; }

}  // namespace

std::string render_optional(const std::optional<bool>& visible) {
  if (!visible) return "None";
  return some(*visible ? "true" : "false");
}

std::string render_optional(const std::optional<shell::PhysicalPosition>& position) {
  if (!position) return "None";
  return some("PhysicalPosition { x: " + std::to_string(position->x) + ", y: " + std::to_string(position->y) +
              " }");
}

std::string render_optional(const std::optional<shell::PhysicalSize>& size) {
  if (!size) return "None";
  return some("PhysicalSize { width: " + std::to_string(size->width) +
              ", height: " + std::to_string(size->height) + " }");
}

shell::WindowBuilder main_window_builder(bool autostart) {
  shell::WindowBuilder builder;
  builder.label = std::string(main_window_label);
  auto page = url::parse(setup_page_address);
  assert(page);  // a fixed, valid address
  builder.url = std::move(*page);
  builder.title = "Lurdek AI";
  builder.inner_size = shell::LogicalSize{1280, 860};
  builder.min_inner_size = shell::LogicalSize{960, 640};
  builder.center = true;
  // At login the window is built but left hidden and unfocused, so the program starts in the
  // background.
  builder.visible = !autostart;
  builder.focused = !autostart;
  return builder;
}

Status setup_app(bool autostart, shell::AppHandle& app) {
  shell::common::trace_start_phase("setup step");
  prepare_log_file(app);
  write_log("Start: Version " + std::string(core::program_version) + ", Autostart " +
            (autostart ? "true" : "false"));

  shell::WindowBuilder builder = main_window_builder(autostart);
  write_log("Hauptfenster wird angelegt");
  // The builder is passed by value, so the handlers must be attached here, before build_window
  // consumes it.
  builder = attach_webview_handlers(std::move(builder), app);
  auto built = app.build_window(std::move(builder));
  // Nothing after this runs on failure: no dialogs, tray or sign-in listener.
  if (!built) return unexpected(built.error());
  std::shared_ptr<shell::WebViewWindow> window = std::move(built).value();
  shell::common::trace_start_phase("main window built");

  install_js_dialogs(app, window);

  // These queries are for the log only; a failed one is rendered as "None".
  const auto visible = value_or_none(window->is_visible());
  const auto position = value_or_none(window->outer_position());
  const auto size = value_or_none(window->inner_size());
  write_log("Hauptfenster angelegt: sichtbar " + render_optional(visible) + ", Position " +
            render_optional(position) + ", Größe " + render_optional(size));

  if (!autostart) bring_main_window_to_front(app);
  attach_hide_on_close(window);

  // The tray's error is returned unchanged, and then the sign-in listener is never registered.
  if (auto tray = build_tray(app); !tray) return tray;
  write_log("Taskleistensymbol angelegt");
  shell::common::trace_start_phase("tray built");
  // Registered on every start, last: a link that arrived before this finds no listener.
  listen_for_sign_in_returns(app);
  return {};
}

}  // namespace lurdek::app

#pragma once
// The setup step: run once at Ready, it turns the started shell into the running program.

#include <optional>
#include <string>

#include "lurdek/expected.hpp"
#include "lurdek/shell/app.hpp"

namespace lurdek::app {

inline constexpr std::string_view setup_page_address = "lurdek://localhost/index.html";

// An error here is fatal for the caller.
Status setup_app(bool autostart, shell::AppHandle& app);

// The main window's settings, before the web-view handlers are attached.
shell::WindowBuilder main_window_builder(bool autostart);

// Debug renderings of the three window queries, e.g. "Some(PhysicalSize { width: 1280, height: 860 })".
std::string render_optional(const std::optional<bool>& visible);
std::string render_optional(const std::optional<shell::PhysicalPosition>& position);
std::string render_optional(const std::optional<shell::PhysicalSize>& size);

}  // namespace lurdek::app

#pragma once
// The program's shared states and dispatcher on the shell's test double, with a main window.

#include <memory>
#include <optional>

#include "commands.hpp"
#include "lurdek/shell/testing/fake_shell.hpp"
#include "shared_state.hpp"

namespace lurdek::app::testing {

struct FakeProgram {
  explicit FakeProgram(std::optional<DesktopInfoSource> source = std::nullopt) {
    shell::Builder builder(backend);
    manage_shared_states(builder);
    if (source) {
      builder.invoke_handler([source = *source](shell::AppHandle& handle, shell::CommandRequest request) {
        return dispatch_command(handle, std::move(request), source);
      });
    }
    auto made = builder.build(config::AppContext{});
    if (made) built = std::move(*made);
    app = backend.app();
  }

  std::shared_ptr<shell::testing::FakeWindow> build_main_window() {
    shell::WindowBuilder window;
    window.label = "main";
    window.url = *url::parse("lurdek://localhost/index.html");
    auto made = app->build_window(std::move(window));
    return made ? app->window("main") : nullptr;
  }

  shell::testing::FakeBackend backend;
  std::unique_ptr<shell::App> built;
  shell::testing::FakeApp* app = nullptr;
};

}  // namespace lurdek::app::testing

/*
 * Checks the startup step. render_optional turns optional window queries into Some(...) or None
 * text. setup_app requests one main window whose visibility and focus depend on the autostart
 * flag, attaches its handlers, and then registers the sign-in return listener. A failed window
 * build returns its error after two log lines and before that registration.
 */
#include "setup_step.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"

namespace lurdek::app {
namespace {

using testing::FakeProgram;
using testing::StderrCapture;

TEST(RenderOptional, WritesTheDebugFormOfEachQuery) {
  EXPECT_EQ(render_optional(std::optional<bool>(true)), "Some(true)");
  EXPECT_EQ(render_optional(std::optional<bool>(false)), "Some(false)");
  EXPECT_EQ(render_optional(std::optional<bool>()), "None");
  // Positions are signed, so a negative y prints as -5.
  EXPECT_EQ(render_optional(std::optional<shell::PhysicalPosition>({10, -5})),
            "Some(PhysicalPosition { x: 10, y: -5 })");
  EXPECT_EQ(render_optional(std::optional<shell::PhysicalPosition>()), "None");
  EXPECT_EQ(render_optional(std::optional<shell::PhysicalSize>({1280, 860})),
            "Some(PhysicalSize { width: 1280, height: 860 })");
  // The largest 32-bit unsigned width prints as that full number.
  EXPECT_EQ(render_optional(std::optional<shell::PhysicalSize>({4294967295u, 0})),
            "Some(PhysicalSize { width: 4294967295, height: 0 })");
  EXPECT_EQ(render_optional(std::optional<shell::PhysicalSize>()), "None");
}

TEST(SetupApp, BuildsTheMainWindowWithItsSettingsAndHandlers) {
  // Autostart creates the window hidden and unfocused; a normal start shows and focuses it.
  for (bool autostart : {false, true}) {
    FakeProgram program;
    StderrCapture capture;
    ASSERT_TRUE(setup_app(autostart, *program.app));
    // Exactly one window build is requested per setup.
    ASSERT_EQ(program.app->build_requests().size(), 1u);
    const shell::WindowBuilder& builder = program.app->build_requests()[0];
    EXPECT_EQ(builder.label, "main");
    EXPECT_EQ(builder.url.href(), "lurdek://localhost/index.html");
    EXPECT_EQ(builder.title, "Lurdek AI");
    ASSERT_TRUE(builder.inner_size && builder.min_inner_size);
    EXPECT_EQ(builder.inner_size->width, 1280);
    EXPECT_EQ(builder.inner_size->height, 860);
    EXPECT_EQ(builder.min_inner_size->width, 960);
    EXPECT_EQ(builder.min_inner_size->height, 640);
    EXPECT_TRUE(builder.center);
    EXPECT_EQ(builder.visible, !autostart);
    EXPECT_EQ(builder.focused, !autostart);
    EXPECT_TRUE(builder.on_page_load);
    EXPECT_TRUE(builder.on_navigation);
    EXPECT_TRUE(builder.on_new_window);
    // Both the download slot and the handler inside it must be set.
    EXPECT_TRUE(builder.on_download && *builder.on_download);

    auto main = program.app->window("main");
    EXPECT_TRUE(main->has_script_dialog_handler());
    EXPECT_TRUE(main->request_close());  // the close rule is attached
    // After the close request the window is still not destroyed.
    EXPECT_FALSE(main->destroyed());
  }
}

TEST(SetupApp, RegistersTheSignInReturnListenerLast) {
  FakeProgram program;
  StderrCapture capture;
  // deliver_open_url reports how many listeners received the payload.
  EXPECT_EQ(program.app->deliver_open_url("[]"), 0u);  // nothing listens before the step
  ASSERT_TRUE(setup_app(false, *program.app));
  // An unknown link still reaches the listener, whose invalid-link line is the last one logged.
  EXPECT_EQ(program.app->deliver_open_url(R"(["zuvodazi://anmeldung"])"), 1u);
  EXPECT_EQ(capture.messages().back(), "Rücksprung: unbekannter oder ungültiger Link");
}

TEST(SetupApp, AFailedWindowBuildEndsTheStepAfterTwoLines) {
  FakeProgram program;
  program.app->fail_next_build("kein Bildschirm");
  StderrCapture capture;
  auto done = setup_app(false, *program.app);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "kein Bildschirm");
  // Logging stops after the line announcing the window, so nothing after the failed build runs.
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{"Start: Version 0.1.0, Autostart false",
                                                          "Hauptfenster wird angelegt"}));
  EXPECT_EQ(program.app->deliver_open_url("[]"), 0u);  // no listener without a window
}

}  // namespace
}  // namespace lurdek::app

/*
 * Checks the run-event handler and the second-instance callback. Ready and Exit each write one log
 * line, ExitRequested and Other write none, and none of these four touches a window. Reopen and a
 * second start both log a line and bring the main window forward with unminimize, show and
 * set_focus, in that order. When no main window exists yet, they only log. The second-instance
 * callback is queued on a worker and reaches the window only once the queue is drained.
 */
#include "run_events.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"

namespace lurdek::app {
namespace {

using shell::RunEvent;
using shell::RunEventKind;
using testing::FakeProgram;
using testing::StderrCapture;

TEST(HandleRunEvent, LogsReadyAndExitAndIgnoresTheRest) {
  struct Case {
    RunEventKind kind;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {RunEventKind::Ready, {"Programm bereit"}},
      {RunEventKind::Exit, {"Programm beendet"}},
      {RunEventKind::ExitRequested, {}},
      {RunEventKind::Other, {}},
  };
  // Each kind gets a fresh program and capture, so lines from one case cannot leak into the next.
  for (const Case& c : cases) {
    FakeProgram program;
    program.window("main", /*visible=*/false);
    StderrCapture capture;
    handle_run_event(*program.app, RunEvent{c.kind});
    EXPECT_EQ(capture.messages(), c.lines) << static_cast<int>(c.kind);
    // A hidden main window exists here, so the empty call list shows these kinds leave it alone.
    EXPECT_TRUE(program.app->window("main")->ops().empty());
  }
}

TEST(HandleRunEvent, ReopenBringsAHiddenMinimisedMainWindowToFront) {
  FakeProgram program;
  auto main = program.window("main", /*visible=*/false);
  main->state().minimized = true;
  StderrCapture capture;

  // The visible-windows flag does not change the outcome: the next test passes true and gets the
  // same two lines.
  handle_run_event(*program.app, RunEvent{RunEventKind::Reopen, /*has_visible_windows=*/false});

  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"Dock-Symbol angeklickt", "Hauptfenster nach vorn"}));
  // The order is fixed (unminimize, then show, then set_focus), which leaves the window visible
  // and focused.
  EXPECT_EQ(main->ops(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  EXPECT_TRUE(main->state().visible);
  EXPECT_TRUE(main->state().focused);
}

TEST(HandleRunEvent, ReopenBeforeTheMainWindowExistsOnlyLogs) {
  FakeProgram program;
  // Only a window with another label exists, so the lookup of the main window by label finds
  // nothing.
  auto other = program.window("ansicht-1", /*visible=*/false);
  StderrCapture capture;

  handle_run_event(*program.app, RunEvent{RunEventKind::Reopen, true});

  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"Dock-Symbol angeklickt", "Hauptfenster nach vorn"}));
  EXPECT_TRUE(other->ops().empty());
}

TEST(OnSecondInstance, BringsMainToFrontFromTheListenerThread) {
  FakeProgram program(
      [](shell::Builder& builder) { builder.facility(shell::SingleInstanceFacility{on_second_instance}); });
  auto main = program.window("main", /*visible=*/false);
  StderrCapture capture;

  ASSERT_TRUE(program.app->second_instance({"lurdek-ai", "--autostart"}, "/home/nutzer"));
  EXPECT_TRUE(main->ops().empty());  // the callback is still queued on a worker
  program.app->drain();

  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Hauptfenster nach vorn"});
  EXPECT_EQ(main->ops(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  // The fake records window calls made from the wrong thread; an empty list means the callback
  // worked on the right one.
  EXPECT_TRUE(program.app->thread_violations().empty());
}

TEST(OnSecondInstance, BeforeTheMainWindowExistsOnlyLogs) {
  FakeProgram program(
      [](shell::Builder& builder) { builder.facility(shell::SingleInstanceFacility{on_second_instance}); });
  StderrCapture capture;
  ASSERT_TRUE(program.app->second_instance({"lurdek-ai"}, "/"));
  program.app->drain();
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Hauptfenster nach vorn"});
  // No window is created as a fallback when the main one is missing.
  EXPECT_TRUE(program.app->webview_windows().empty());
}

}  // namespace
}  // namespace lurdek::app

/*
 * Tests for the window helpers, run against FakeProgram. program.window creates a labelled fake
 * window, and fail makes a named operation return the given error. ops lists the operations that
 * went through, and StderrCapture collects what the helpers print. Each test builds a fresh
 * program, so the cases share no state.
 */
#include "window_actions.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"

namespace lurdek::app {
namespace {

using shell::WindowEventKind;
using testing::FakeProgram;
using testing::StderrCapture;

// unminimize and show are set to fail, and failed operations do not appear in ops, so a lone
// set_focus shows the third request was still made; stderr holds exactly one progress message.
TEST(BringMainWindowToFront, MakesEachRequestEvenWhenEarlierOnesFail) {
  FakeProgram program;
  auto main = program.window("main", /*visible=*/false);
  main->fail("unminimize", "nicht minimiert");
  main->fail("show", "kein Bildschirm");
  StderrCapture capture;

  bring_main_window_to_front(*program.app);

  EXPECT_EQ(main->ops(), std::vector<std::string>{"set_focus"});
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Hauptfenster nach vorn"});
}

TEST(BringMainWindowToFront, LeavesOtherWindowsAlone) {
  FakeProgram program;
  auto main = program.window("main", false);
  auto other = program.window("ansicht-1", false);
  StderrCapture capture;
  bring_main_window_to_front(*program.app);
  // For a hidden main window the expected order is unminimize, then show, then set_focus; the
  // second window records nothing.
  EXPECT_EQ(main->ops(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  EXPECT_TRUE(other->ops().empty());
}

TEST(HideOnClose, RefusesTheCloseAndHidesTheWindow) {
  FakeProgram program;
  auto main = program.window("main");
  attach_hide_on_close(main);

  // A true result means the close was refused; the window stays alive, hidden and still registered
  // under main.
  EXPECT_TRUE(main->request_close());

  EXPECT_FALSE(main->destroyed());
  EXPECT_FALSE(main->state().visible);
  EXPECT_EQ(main->ops(), std::vector<std::string>{"hide"});
  EXPECT_EQ(program.app->window("main"), main);
}

TEST(HideOnClose, StillRefusesWhenHidingFails) {
  FakeProgram program;
  auto main = program.window("main");
  attach_hide_on_close(main);
  main->fail("hide", "geht nicht");

  EXPECT_TRUE(main->request_close());
  EXPECT_FALSE(main->destroyed());
}

TEST(HideOnClose, IgnoresEveryOtherWindowEvent) {
  FakeProgram program;
  auto main = program.window("main");
  attach_hide_on_close(main);
  // Destroyed is in the list too: each of these kinds returns false, no operation runs and the
  // window stays visible.
  for (auto kind : {WindowEventKind::Resized, WindowEventKind::Moved, WindowEventKind::Focused,
                    WindowEventKind::Unfocused, WindowEventKind::Other, WindowEventKind::Destroyed}) {
    EXPECT_FALSE(main->raise(kind)) << static_cast<int>(kind);
  }
  EXPECT_TRUE(main->ops().empty());
  EXPECT_TRUE(main->state().visible);
}

TEST(HideOnClose, ListenerDoesNotKeepItsWindowAlive) {
  FakeProgram program;
  auto main = program.window("main");
  // An unchanged use count shows that attaching the listener adds no owning copy of the window.
  const long before = main.use_count();
  attach_hide_on_close(main);
  EXPECT_EQ(main.use_count(), before);
}

TEST(ReloadView, RunsTheReloadScriptAndReportsAFailure) {
  FakeProgram program;
  auto main = program.window("main");
  EXPECT_TRUE(reload_view(*main));
  EXPECT_EQ(main->ops(), std::vector<std::string>{"eval window.location.reload()"});

  // The error text from the failing eval comes back unchanged in the result.
  main->fail("eval", "keine Web-Ansicht");
  auto failed = reload_view(*main);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "keine Web-Ansicht");
}

}  // namespace
}  // namespace lurdek::app

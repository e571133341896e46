/*
 * Tests argument detection of the login start and the startup driver run_program, using fake shell
 * backends. PreparingBackend wraps FakeBackend for two purposes. It records whether the
 * configuration context is made before the build, and it lets a test adjust the built FakeApp
 * before its event loop runs. The fake's scenario callback runs inside that loop, where tests
 * inspect facilities, windows and shared state. StartupSystem replaces context creation and thread
 * creation for the fatal paths. Normal output is checked in the captured log and the log file,
 * while fatal paths return 101 and write only to the ErrorSink collected by Reported.
 */
#include "startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app_test_support.hpp"
#include "shared_state.hpp"

namespace lurdek::app {
namespace {

using shell::testing::FakeApp;
using testing::StderrCapture;

// Only an exact, case-sensitive "--autostart" counts, in any position including the first. Prefix,
// suffix, value forms, surrounding blanks and an empty list do not count.
TEST(StartedAtLogin, MatchesOnlyTheExactArgument) {
  struct Case {
    std::vector<std::string> args;
    bool expected;
  };
  const Case cases[] = {
      {{"/usr/bin/lurdek-ai"}, false},
      {{"/usr/bin/lurdek-ai", "--autostart"}, true},
      {{"--autostart", "/usr/bin/lurdek-ai"}, true},  // the program's path is scanned too
      {{"lurdek-ai", "--autostart", "zuvodazi://anmeldung"}, true},
      {{"lurdek-ai", "zuvodazi://anmeldung", "--autostart"}, true},
      {{"lurdek-ai", "--AUTOSTART"}, false},
      {{"lurdek-ai", "--autostart=1"}, false},
      {{"lurdek-ai", "-autostart"}, false},
      {{"lurdek-ai", "--autostart "}, false},
      {{"lurdek-ai", " --autostart"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets each argument so a failing case shows its stray blanks.
    for (const auto& arg : c.args) shown += "[" + arg + "]";
    EXPECT_EQ(started_at_login(c.args), c.expected) << shown;
  }
}

// The fake backend, with a hook that runs on the built app before the loop starts.
class PreparingBackend : public shell::Backend {
 public:
  // The build is recorded before delegating to the inner backend. prepare runs only after a
  // successful build and works on the inner backend's FakeApp.
  Expected<std::unique_ptr<shell::App>> build(shell::BuildSpec spec, config::AppContext context) override {
    order.push_back("build");
    auto built = inner.build(std::move(spec), std::move(context));
    if (built && prepare) prepare(*inner.app());
    return built;
  }
  shell::testing::FakeBackend inner;
  std::function<void(FakeApp&)> prepare;
  std::vector<std::string> order;
};

// Its build always fails, which stands for a shell that cannot start at all.
class FailingBackend : public shell::Backend {
 public:
  Expected<std::unique_ptr<shell::App>> build(shell::BuildSpec, config::AppContext) override {
    return unexpected(std::string("kein Bildschirm"));
  }
};

struct Reported {
  std::vector<std::string> lines;
  // The sink captures this, so the Reported object must outlive every use of the sink inside
  // run_program.
  ErrorSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

// These are the log messages of a normal start in the foreground, without time stamps. They end
// with "Programm beendet", written after the loop returns.
const std::vector<std::string> kNormalStartLines = {
    "Start: Version 0.1.0, Autostart false",
    "Hauptfenster wird angelegt",
    "Fenster main: Rückfragen eingerichtet",
    "Hauptfenster angelegt: sichtbar Some(true), Position Some(PhysicalPosition { x: 0, y: 0 }), "
    "Größe Some(PhysicalSize { width: 1280, height: 860 })",
    "Hauptfenster nach vorn",
    "Taskleistensymbol angelegt",
    "Programm bereit",
    "Programm beendet",
};

TEST(RunProgram, ConfiguresTheShellInOrderAndBuildsAfterTheConfiguration) {
  PreparingBackend backend;
  StartupSystem system;
  std::size_t config_stack = 0;
  // Records when the context is made and measures the stack of the thread it runs on. This proves
  // the configuration runs on a thread with at least config_thread_stack_size.
  system.make_context = [&] {
    backend.order.push_back("context");
    pthread_attr_t attributes;
    // If the attributes cannot be read, config_stack stays 0 and the later EXPECT_GE fails.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &config_stack);
      pthread_attr_destroy(&attributes);
    }
    return config::build_app_context(config::program_assets());
  };
  bool inspected = false;
  backend.inner.options().scenario = [&](FakeApp& app) {
    inspected = true;
    const auto& facilities = app.facilities();
    // The shell receives exactly five facilities in this order. Single-instance needs a callback
    // for a second launch, and autostart passes "--autostart" back to the program.
    ASSERT_EQ(facilities.size(), 5u);
    const auto* single = std::get_if<shell::SingleInstanceFacility>(&facilities[0]);
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->on_second_instance);
    EXPECT_TRUE(std::holds_alternative<shell::LinkDeliveryFacility>(facilities[1]));
    EXPECT_TRUE(std::holds_alternative<shell::OpenerFacility>(facilities[2]));
    const auto* autostart = std::get_if<shell::AutostartFacility>(&facilities[3]);
    ASSERT_NE(autostart, nullptr);
    EXPECT_EQ(autostart->args, std::vector<std::string>{"--autostart"});
    const auto* geometry = std::get_if<shell::WindowGeometryFacility>(&facilities[4]);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->file_name, ".window-state.json");

    // Both shared states are registered and empty when the loop starts: an empty allow list and no
    // pending sign-in.
    EXPECT_EQ(allowed_snapshot(app), core::Allowed{});
    bool pending_empty = false;
    EXPECT_TRUE(app.state<SharedPendingSignIn>().with_read(
        [&](const std::optional<PendingSignIn>& pending) { pending_empty = !pending.has_value(); }));
    EXPECT_TRUE(pending_empty);

    // The program's dispatcher takes its own commands; the shell answers the rest as not found.
    auto unknown = app.invoke("main", "gibt_es_nicht");
    auto resume = app.invoke("main", "resume");
    // Invocations are queued, so drain must run before the answers are read. "resume" is answered
    // ok by the program, while the unknown name is answered as an error.
    app.drain();
    EXPECT_TRUE(unknown->answered && !unknown->ok);
    EXPECT_TRUE(resume->answered && resume->ok) << resume->payload;
  };

  StderrCapture capture;
  Reported reported;
  const int status = run_program({"lurdek-ai"}, backend, reported.sink(), system);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(inspected);
  EXPECT_TRUE(reported.lines.empty());
  // The context is made before the build, because the build consumes it.
  EXPECT_EQ(backend.order, (std::vector<std::string>{"context", "build"}));
  EXPECT_GE(config_stack, config_thread_stack_size);
  const auto& journal = backend.inner.journal();
  const std::vector<std::string> start_of_life = {
      "menu",         "setup:single-instance", "setup:link-delivery",
      "setup:opener", "setup:autostart",       "setup:window-geometry",
      "setup-step",   "build_window main"};
  // The journal starts with the menu, then one setup per facility in the same order, the program's
  // setup step, and then the main window.
  ASSERT_GE(journal.size(), start_of_life.size());
  EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + start_of_life.size()), start_of_life);
}

TEST(RunProgram, NormalStartWritesTheSetupLinesInOrderToStderrAndTheLogFile) {
  // The folder is named per process and cleared before and after, so a stale log file from another
  // run cannot match.
  const auto log_dir =
      std::filesystem::temp_directory_path() / ("lurdek-startup-test-" + std::to_string(getpid()));
  std::filesystem::remove_all(log_dir);
  PreparingBackend backend;
  // The log folder is set before the loop, so the program writes programm.log there.
  backend.prepare = [&](FakeApp& app) { app.set_app_log_dir(log_dir); };
  std::vector<std::string> main_ops;
  backend.inner.options().scenario = [&](FakeApp& app) { main_ops = app.window("main")->ops(); };

  StderrCapture capture;
  Reported reported;
  const int status = run_program({"/usr/bin/lurdek-ai"}, backend, reported.sink());

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(reported.lines.empty());
  EXPECT_EQ(capture.messages(), kNormalStartLines);
  // A start in the foreground brings the main window to the front with these three calls, in this
  // order.
  EXPECT_EQ(main_ops, (std::vector<std::string>{"unminimize", "show", "set_focus"}));

  std::ifstream file(log_dir / "programm.log");
  std::vector<std::string> logged;
  for (std::string line; std::getline(file, line);) logged.push_back(StderrCapture::strip_time(line));
  EXPECT_EQ(logged, kNormalStartLines);
  std::filesystem::remove_all(log_dir);
}

// With "--autostart" the main window is built invisible and unfocused, and nothing brings it
// forward. The log therefore lacks the front line and shows "sichtbar Some(false)".
TEST(RunProgram, AutostartKeepsTheMainWindowHidden) {
  PreparingBackend backend;
  bool visible = true;
  backend.inner.options().scenario = [&](FakeApp& app) {
    auto main = app.window("main");
    ASSERT_NE(main, nullptr);
    visible = main->state().visible;
    EXPECT_TRUE(main->ops().empty());
    EXPECT_FALSE(main->builder().visible);
    EXPECT_FALSE(main->builder().focused);
  };

  StderrCapture capture;
  Reported reported;
  const int status = run_program({"/usr/bin/lurdek-ai", "--autostart"}, backend, reported.sink());

  EXPECT_EQ(status, 0);
  EXPECT_FALSE(visible);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{
                "Start: Version 0.1.0, Autostart true",
                "Hauptfenster wird angelegt",
                "Fenster main: Rückfragen eingerichtet",
                "Hauptfenster angelegt: sichtbar Some(false), Position Some(PhysicalPosition { "
                "x: 0, y: 0 }), Größe Some(PhysicalSize { width: 1280, height: 860 })",
                "Taskleistensymbol angelegt",
                "Programm bereit",
                "Programm beendet",
            }));
}

TEST(RunProgram, ExitsWithTheStatusTheLoopWasAskedFor) {
  PreparingBackend backend;
  // An exit requested inside the loop with status 3 becomes run_program's return value.
  backend.inner.options().scenario = [](FakeApp& app) { app.exit(3); };
  StderrCapture capture;
  Reported reported;
  EXPECT_EQ(run_program({"lurdek-ai"}, backend, reported.sink()), 3);
}

// A failing configuration is reported twice through the sink, once from the thread and once from
// the driver. It ends with 101 before any build and writes nothing to the log.
TEST(RunProgramFatal, ConfigurationFailureIsReportedTwiceAndStopsBeforeTheBuild) {
  PreparingBackend backend;
  StartupSystem system;
  system.make_context = []() -> Expected<config::AppContext> { return unexpected(std::string("kaputt")); };
  StderrCapture capture;
  Reported reported;

  EXPECT_EQ(run_program({"lurdek-ai"}, backend, reported.sink(), system), 101);
  EXPECT_EQ(reported.lines, (std::vector<std::string>{
                                "configuration thread failed: kaputt",
                                "error while running the generated application configuration: kaputt",
                            }));
  EXPECT_TRUE(backend.order.empty());
  EXPECT_EQ(capture.text(), "");  // never through the log
}

// Has the shape of pthread_create and always refuses with EAGAIN.
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(RunProgramFatal, ThreadThatCannotStartStopsTheProgram) {
  PreparingBackend backend;
  StartupSystem system;
  bool context_made = false;
  system.make_context = [&] {
    context_made = true;
    return config::build_app_context(config::program_assets());
  };
  // When the thread cannot be created the context is never made. The sink line names the 8 MiB
  // stack and the strerror text for EAGAIN.
  system.create_thread = refuse_thread;
  StderrCapture capture;
  Reported reported;

  EXPECT_EQ(run_program({"lurdek-ai"}, backend, reported.sink(), system), 101);
  EXPECT_EQ(reported.lines,
            std::vector<std::string>{std::string("unable to create thread with 8MiB stack: ") +
                                     std::strerror(EAGAIN)});
  EXPECT_FALSE(context_made);
  EXPECT_TRUE(backend.order.empty());
  EXPECT_EQ(capture.text(), "");
}

TEST(RunProgramFatal, BuildFailureNamesTheProgramAndTheError) {
  FailingBackend backend;
  StderrCapture capture;
  Reported reported;

  // A failed build ends with 101, and the sink line joins the program name with the backend's
  // error.
  EXPECT_EQ(run_program({"lurdek-ai"}, backend, reported.sink()), 101);
  EXPECT_EQ(reported.lines,
            std::vector<std::string>{"Lurdek AI konnte nicht gestartet werden: kein Bildschirm"});
  EXPECT_EQ(capture.text(), "");
}

TEST(RunProgramFatal, SetupFailureEndsWithTheFatalStatusBeforeReady) {
  PreparingBackend backend;
  // The main window build inside the setup step fails. Only the shell logs the failure, the status
  // is 101 and "Programm bereit" is never reached.
  backend.prepare = [](FakeApp& app) { app.fail_next_build("kein Fenster"); };
  StderrCapture capture;
  Reported reported;

  EXPECT_EQ(run_program({"lurdek-ai"}, backend, reported.sink()), 101);
  // The shell reports the failed step; the program adds nothing of its own.
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                    "Start: Version 0.1.0, Autostart false",
                                    "Hauptfenster wird angelegt",
                                    "Failed to setup app: kein Fenster",
                                }));
  EXPECT_TRUE(reported.lines.empty());
}

}  // namespace
}  // namespace lurdek::app

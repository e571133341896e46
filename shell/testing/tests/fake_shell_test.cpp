// The test double must behave like the shell on the points the program relies on: the order of the
// build and of run events, the setup step before Ready, one value per state type, posting from workers.
#include "lurdek/shell/testing/fake_shell.hpp"

#include <gtest/gtest.h>

namespace lurdek::shell::testing {
namespace {

// A context with one shell permission. window:allow-is-visible is the window manifest's default,
// and plugin:window|is_visible is allowed only for local pages of the window labelled main. The
// invoke test relies on this table for both the remote refusal and the refusal for ansicht-1.
config::AppContext minimal_context() {
  config::AppContext context;
  context.display_name = "Lurdek AI";
  context.bundle_identifier = "de.lurdek.ai";
  // One shell command granted to local pages of "main", as the real tables grant the core defaults.
  config::Manifest manifest;
  manifest.name = "window";
  manifest.permissions.push_back({"window:allow-is-visible", {"plugin:window|is_visible"}, {}, {}});
  manifest.default_set = {"window:allow-is-visible"};
  context.permission_tables.manifests.push_back(manifest);
  context.permission_tables.allowed.push_back({"plugin:window|is_visible", {{true, "main", std::nullopt}}});
  return context;
}

// A builder with a label and a visibility. Tests pass false for main so that a later show has
// something to change.
WindowBuilder window_named(std::string label, bool visible = true) {
  WindowBuilder builder;
  builder.label = std::move(label);
  builder.visible = visible;
  return builder;
}

// The scenario is passed on to each FakeApp the backend builds.
BackendOptions with_scenario(std::function<void(FakeApp&)> scenario) {
  BackendOptions options;
  options.scenario = std::move(scenario);
  return options;
}

// Five facilities in a fixed order. The journal test expects setups and Ready hooks in exactly
// this order. The hand-over test relies on the single-instance facility coming first, so that the
// build stops before the other facilities set up.
Builder five_facilities(FakeBackend& backend) {
  Builder builder(backend);
  builder.facility(SingleInstanceFacility{})
      .facility(LinkDeliveryFacility{})
      .facility(OpenerFacility{})
      .facility(AutostartFacility{{"--autostart"}})
      .facility(WindowGeometryFacility{".window-state.json"});
  return builder;
}

// The menu builder runs before the setup step, and the window built in the setup step already
// exists when the handler sees Ready.
TEST(FakeShell, BuildRunsMenuThenFacilitiesInOrderAndReadyFollowsTheSetupStep) {
  FakeBackend backend;
  std::vector<std::string> order;
  auto built = five_facilities(backend)
                   .menu([&](AppHandle&) -> Expected<Menu> {
                     order.push_back("menu builder");
                     return Menu{{MenuEntry::submenu("Lurdek AI", {})}};
                   })
                   .setup([&](AppHandle& app) -> Status {
                     order.push_back("setup step");
                     auto window = app.build_window(window_named("main", false));
                     // Turns the window's Expected into a Status and keeps the build error, so a
                     // failed window build fails the setup step.
                     return window ? Status{} : Status(unexpected(window.error()));
                   })
                   .build(minimal_context());
  ASSERT_TRUE(built);
  FakeApp& app = *backend.app();
  ASSERT_TRUE(app.menu());
  EXPECT_EQ(app.menu()->submenus.at(0).label, "Lurdek AI");

  // ready() is called explicitly after start. The order check below shows that Ready reaches the
  // handler once although ready() is called twice.
  app.start([&](AppHandle& handle, const RunEvent& event) {
    if (event.kind == RunEventKind::Ready) {
      order.push_back(handle.webview_window("main") ? "handler Ready with main"
                                                    : "handler Ready without main");
    }
  });
  EXPECT_TRUE(app.ready());
  EXPECT_TRUE(app.ready());  // Ready comes once: the second call changes nothing
  EXPECT_EQ(order, (std::vector<std::string>{"menu builder", "setup step", "handler Ready with main"}));

  // Facility setups run in registration order after the menu, then the setup step and its window
  // build, then each facility's Ready hook in the same order, and the run handler last.
  const std::vector<std::string> expected_journal{
      "menu",
      "setup:single-instance",
      "setup:link-delivery",
      "setup:opener",
      "setup:autostart",
      "setup:window-geometry",
      "setup-step",
      "build_window main",
      "hook:single-instance:Ready",
      "hook:link-delivery:Ready",
      "hook:opener:Ready",
      "hook:autostart:Ready",
      "hook:window-geometry:Ready",
      "handler:Ready",
  };
  EXPECT_EQ(app.journal(), expected_journal);
}

TEST(FakeShell, FailingSetupStepEndsRunWith101AndNoReady) {
  FakeBackend backend;
  bool handler_called = false;
  auto built = five_facilities(backend)
                   .setup([](AppHandle&) -> Status { return unexpected(std::string("kaputt")); })
                   .build(minimal_context());
  ASSERT_TRUE(built);
  ::testing::internal::CaptureStderr();
  // run prints the setup error to stderr and returns 101. No run event reaches the handler.
  const int code = (*built)->run([&](AppHandle&, const RunEvent&) { handler_called = true; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to setup app: kaputt\n");
  EXPECT_EQ(code, 101);
  EXPECT_FALSE(handler_called);
  EXPECT_EQ(backend.app()->setup_error(), "kaputt");
}

TEST(FakeShell, RunEndsWithTheRequestedExitCodeAfterTheScenario) {
  std::vector<RunEventKind> kinds;
  // Exit is requested from a worker job. run still delivers Ready, then ExitRequested and Exit,
  // and returns the requested code rather than zero.
  FakeBackend backend(with_scenario([](FakeApp& app) {
    app.spawn([&app] { app.exit(3); });  // asked from a worker
  }));
  auto built = five_facilities(backend).build(minimal_context());
  ASSERT_TRUE(built);
  const int code = (*built)->run([&](AppHandle&, const RunEvent& e) { kinds.push_back(e.kind); });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(kinds, (std::vector{RunEventKind::Ready, RunEventKind::ExitRequested, RunEventKind::Exit}));
}

// With an earlier instance running, the single-instance facility hands over and the build fails
// with handed_over_error. The journal shows no later facility set up, and the backend records one
// hand-over pairing the process arguments with the working directory.
TEST(FakeShell, EarlierInstanceStopsTheBuildAtTheSingleInstanceFacility) {
  FakeBackend backend;
  backend.options().earlier_instance_running = true;
  backend.options().process_args = {"lurdek-ai", "--autostart"};
  backend.options().process_cwd = "/home/u";
  auto built = five_facilities(backend).build(minimal_context());
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), handed_over_error);
  EXPECT_EQ(backend.journal(), (std::vector<std::string>{"setup:single-instance", "handed-over"}));
  ASSERT_EQ(backend.hand_overs().size(), 1u);
  EXPECT_EQ(backend.hand_overs()[0].second, "/home/u");
}

// A second registration of an already managed type aborts at manage time, before any build.
TEST(FakeShellDeathTest, SecondRegistrationOfOneStateTypeIsFatal) {
  FakeBackend backend;
  Builder builder(backend);
  builder.manage(std::make_shared<int>(1));
  EXPECT_DEATH(builder.manage(std::make_shared<int>(2)), "state of this type is already managed");
}

// States are found by type: int and std::string are separate slots, state returns a mutable
// reference, and asking for an unmanaged type aborts.
TEST(FakeShell, ManagedStatesAreReachedByType) {
  FakeBackend backend;
  auto built = Builder(backend)
                   .manage(std::make_shared<int>(7))
                   .manage(std::make_shared<std::string>("x"))
                   .build(minimal_context());
  ASSERT_TRUE(built);
  AppHandle& app = (*built)->handle();
  EXPECT_EQ(app.state<int>(), 7);
  app.state<std::string>() += "y";
  EXPECT_EQ(app.state<std::string>(), "xy");
  EXPECT_DEATH(app.state<double>(), "state of this type is not managed");
}

// show and set_focus from the worker are only posted, so the worker still sees the window hidden.
// They apply, in call order, when drain runs the main queue.
TEST(FakeShell, WindowOperationsFromAWorkerArePostedAndQueriesAnswerAtOnce) {
  FakeBackend backend;
  auto built = Builder(backend).build(minimal_context());
  ASSERT_TRUE(built);
  FakeApp& app = *backend.app();
  ASSERT_TRUE(app.build_window(window_named("main", false)));
  auto main = app.window("main");

  std::optional<bool> visible_seen_by_worker;
  bool worker_was_off_main = false;
  // spawn only queues a worker job. Nothing runs until drain, so ops is still empty just after
  // this call.
  app.spawn([&] {
    worker_was_off_main = !app.on_main_thread();
    ASSERT_TRUE(main->show());
    ASSERT_TRUE(main->set_focus());
    visible_seen_by_worker = *main->is_visible();  // not yet shown: the show is only posted
  });
  EXPECT_TRUE(main->ops().empty());
  app.drain();
  EXPECT_TRUE(worker_was_off_main);
  EXPECT_EQ(visible_seen_by_worker, false);
  EXPECT_EQ(main->ops(), (std::vector<std::string>{"show", "set_focus"}));
  // Once drain returns, its AsWorker scope has ended and the test thread counts as the main thread
  // again.
  EXPECT_TRUE(app.on_main_thread());
  EXPECT_TRUE(*main->is_visible());
}

// build_window off the main thread fails and is recorded as a thread violation. Labels must be
// unique, and fail_next_build affects only the very next build.
TEST(FakeShell, MainOnlyCallsFromAWorkerAreRefusedAndRecorded) {
  FakeBackend backend;
  auto built = Builder(backend).build(minimal_context());
  ASSERT_TRUE(built);
  FakeApp& app = *backend.app();
  {
    // Until the block ends, the test thread counts as a worker.
    AsWorker as_worker(app.runtime());
    EXPECT_FALSE(app.build_window(window_named("main")));
  }
  EXPECT_EQ(app.thread_violations(), (std::vector<std::string>{"build_window off the main thread"}));
  EXPECT_TRUE(app.build_window(window_named("main")));
  EXPECT_FALSE(app.build_window(window_named("main")));  // one window per label
  app.fail_next_build("kein Fenster");
  auto failed = app.build_window(window_named("ansicht-1"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "kein Fenster");
  EXPECT_TRUE(app.build_window(window_named("ansicht-1")));  // the failure was for one build
}

// A listener that prevents CloseRequested keeps main alive but hidden. ansicht-1 has no listener,
// so its close destroys it, removes it from webview_window and makes later operations fail.
TEST(FakeShell, CloseRequestIsPreventableAndAnUnpreventedCloseDestroysTheWindow) {
  FakeBackend backend;
  auto built = Builder(backend).build(minimal_context());
  ASSERT_TRUE(built);
  FakeApp& app = *backend.app();
  ASSERT_TRUE(app.build_window(window_named("main")));
  ASSERT_TRUE(app.build_window(window_named("ansicht-1")));
  auto main = app.window("main");
  main->on_window_event([&](const WindowEvent& e) {
    if (e.kind() == WindowEventKind::CloseRequested) {
      e.prevent_close();
      (void)main->hide();
    }
  });
  // request_close returns true when the close was prevented.
  EXPECT_TRUE(main->request_close());
  EXPECT_FALSE(main->destroyed());
  EXPECT_FALSE(main->state().visible);

  auto view = app.window("ansicht-1");
  EXPECT_FALSE(view->request_close());
  EXPECT_TRUE(view->destroyed());
  EXPECT_EQ(app.webview_window("ansicht-1"), nullptr);
  EXPECT_FALSE(view->show());  // operations on a destroyed window fail
}

// second_instance only queues the facility's callback as a worker job. drain runs it off the main
// thread with the arguments as passed.
TEST(FakeShell, SecondInstanceCallbackRunsAsAWorkerJob) {
  FakeBackend backend;
  std::vector<std::string> seen_args;
  bool on_main = true;
  auto built =
      Builder(backend)
          .facility(SingleInstanceFacility{[&](AppHandle& app, std::vector<std::string> args, std::string) {
            on_main = app.on_main_thread();
            seen_args = std::move(args);
          }})
          .build(minimal_context());
  ASSERT_TRUE(built);
  FakeApp& app = *backend.app();
  EXPECT_TRUE(app.second_instance({"lurdek-ai", "--autostart"}, "/tmp"));
  EXPECT_TRUE(seen_args.empty());  // queued, not called
  app.drain();
  EXPECT_FALSE(on_main);
  EXPECT_EQ(seen_args, (std::vector<std::string>{"lurdek-ai", "--autostart"}));
}

TEST(FakeShell, InvokeAppliesThePermissionTablesAndTheDispatcher) {
  FakeBackend backend;
  // The handler answers check_address from a worker, takes resume without answering it, and
  // refuses every other command by returning false.
  auto built = Builder(backend)
                   .invoke_handler([](AppHandle& app, CommandRequest request) {
                     if (request.command() == "check_address") {
                       // The request is copied into the job, so the call stays open until the job
                       // answers it.
                       app.spawn([request] {
                         auto input = request.string_arg("input");
                         if (input) {
                           request.resolve(nlohmann::json{{"echo", *input}}.dump());
                         } else {
                           request.reject(input.error());
                         }
                       });
                       return true;
                     }
                     if (request.command() == "resume") return true;  // taken but dropped unanswered
                     return false;
                   })
                   .build(minimal_context());
  ASSERT_TRUE(built);
  FakeApp& app = *backend.app();

  // A local page of main is allowed, but the answer arrives only after drain runs the worker job.
  auto local = app.invoke("main", "check_address", {{"input", "firma"}});
  EXPECT_FALSE(local->answered);  // the task runs on a worker
  app.drain();
  EXPECT_TRUE(local->ok);
  EXPECT_EQ(local->json(), (nlohmann::json{{"echo", "firma"}}));

  // The same command from a non-local page is refused with not_allowed_error, without any drain.
  auto remote = app.invoke("main", "check_address", {{"input", "firma"}}, /*local=*/false);
  EXPECT_FALSE(remote->ok);
  EXPECT_EQ(remote->payload, config::not_allowed_error("check_address"));

  // A command that the handler does not take is answered with not_found_error.
  auto unknown = app.invoke("main", "nonsense");
  EXPECT_FALSE(unknown->ok);
  EXPECT_EQ(unknown->payload, config::not_found_error("nonsense"));

  // The handler's request was its last copy, so dropping it rejected the call at once, without
  // drain.
  auto dropped = app.invoke("main", "resume");
  EXPECT_TRUE(dropped->answered);
  EXPECT_EQ(dropped->payload, "command resume was not answered");

  // Shell commands are run by the fake itself and recorded. The grant covers main only, so the
  // same call from ansicht-1 fails.
  auto shell = app.invoke("main", "plugin:window|is_visible");
  EXPECT_TRUE(shell->ok);
  EXPECT_EQ(app.shell_commands_run(), (std::vector<std::string>{"plugin:window|is_visible"}));
  EXPECT_FALSE(app.invoke("ansicht-1", "plugin:window|is_visible")->ok);
}

}  // namespace
}  // namespace lurdek::shell::testing

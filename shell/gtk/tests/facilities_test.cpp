// The facilities around the windows: single running instance with link delivery, remembered window
// geometry across two starts, and start at login.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "gui_harness.hpp"
#include "gui_roles.hpp"
#include "lurdek/shell/common/geometry_store.hpp"
#include "lurdek/shell/common/paths.hpp"
#include "lurdek/shell/common/single_instance.hpp"
#include "lurdek/shell/gtk/backend.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

using nlohmann::json;

struct ProcessResult {
  // -1 stays when the spawn fails or the child did not exit normally, for example when a signal
  // killed it.
  int status = -1;
  std::string out;
};

// Starts this test binary again in a role, waits for it and gives its exit status and output.
ProcessResult start_again(std::vector<std::string> args, const char* cwd = nullptr) {
  // argv points into self and args, which both live until g_spawn_sync returns. This is why args
  // is taken by value and not as a temporary.
  std::vector<char*> argv;
  // /proc/self/exe re-runs this same test binary, with a role argument that chooses what it does.
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint wait_status = 0;
  ProcessResult result;
  // Without G_SPAWN_SEARCH_PATH, the full path is required. A null environment passes this
  // process's environment on. Only stdout is captured, and stderr is not.
  if (!g_spawn_sync(cwd, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &wait_status,
                    nullptr)) {
    return result;
  }
  result.out = out ? out : "";
  g_free(out);
  // WEXITSTATUS gives only the low 8 bits of the exit code.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

std::string read_file(const std::filesystem::path& path) {
  // A missing or unreadable file yields an empty string rather than an error.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Facilities, SecondStartHandsOverAndExitsZero) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  auto backend = make_gtk_backend();
  std::vector<std::string> handed_args;
  std::string handed_cwd;
  bool callback_on_main = true;
  std::vector<std::string> payloads;
  ProcessResult second;
  int pending = 3;  // the callback, the URL-open event, the second start's end

  Builder builder(*backend);
  AppHandle* handle = nullptr;
  auto one_done = [&] {
    // The exit happens after whichever of the three completions comes last, so their order does
    // not matter. handle is set during setup, before any of them can arrive.
    if (--pending == 0) handle->exit(0);
  };
  builder
      .facility(SingleInstanceFacility{[&](AppHandle& app, std::vector<std::string> args, std::string cwd) {
        // This records the thread the hand-over callback ran on. The test expects it not to be the
        // main thread.
        const bool on_main = app.on_main_thread();
        (void)app.run_on_main([&, on_main, args, cwd] {
          callback_on_main = on_main;
          handed_args = args;
          handed_cwd = cwd;
          one_done();
        });
      }})
      .facility(LinkDeliveryFacility{})
      .setup([&](AppHandle& app) -> Status {
        handle = &app;
        app.listen_open_url([&](std::string_view payload) {
          payloads.emplace_back(payload);
          one_done();
        });
        return {};
      });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  // Right after build, the first instance's socket must already exist in the runtime directory, so
  // a second start can find it.
  const auto socket = common::runtime_dir("de.lurdek.ai");
  ASSERT_TRUE(socket);
  EXPECT_TRUE(std::filesystem::exists(*socket / common::single_instance_socket_name));

  const int status = (*app)->run([&](AppHandle& a, const RunEvent& event) {
    if (event.kind != RunEventKind::Ready) return;
    // g_spawn_sync blocks until the second start ends. Running it through spawn_blocking keeps the
    // main loop free to take the hand-over.
    a.spawn_blocking([&a, &second, &one_done] {
      // The working directory is "/tmp", and the first instance must receive it as handed_cwd.
      auto result =
          start_again({"--role=second-start", "zuvodazi://anmeldung?stavrik=x&code=y", "kein-link"}, "/tmp");
      (void)a.run_on_main([&second, &one_done, result] {
        second = result;
        one_done();
      });
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(second.out, "");  // it ended during its build: nothing after it ran
  ASSERT_GE(handed_args.size(), 3u);
  // The link is the second-to-last argument handed over, and "kein-link" is the last.
  EXPECT_EQ(handed_args[handed_args.size() - 2], "zuvodazi://anmeldung?stavrik=x&code=y");
  EXPECT_EQ(handed_cwd, "/tmp");
  EXPECT_FALSE(callback_on_main);
  // Only the link reaches the URL listener, as a one-element JSON array. The plain argument
  // "kein-link" does not.
  EXPECT_EQ(payloads, (std::vector<std::string>{R"(["zuvodazi://anmeldung?stavrik=x&code=y"])"}));
  // After run returns, the socket has been removed.
  EXPECT_FALSE(std::filesystem::exists(*socket / common::single_instance_socket_name));
}

TEST(Facilities, GeometryIsWrittenAtExitAndRestoredAtTheNextStart) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", "<!doctype html><body>geometry</body>"}});
  auto backend = make_gtk_backend();
  bool file_there_at_exit = false;
  const auto file = *common::app_config_dir("de.lurdek.ai") / ".window-state.json";

  Builder builder(*backend);
  builder.facility(WindowGeometryFacility{".window-state.json"}).setup([&](AppHandle& app) -> Status {
    WindowBuilder window;
    window.label = "main";
    window.url = *url::parse("lurdek://localhost/index.html");
    window.inner_size = LogicalSize{700, 500};
    window.position = LogicalPosition{70, 90};
    auto built = app.build_window(std::move(window));
    if (!built) return unexpected(built.error());
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  const int status = (*app)->run([&](AppHandle& a, const RunEvent& event) {
    // Exit is checked before the Ready filter. The geometry file must already exist when the Exit
    // event arrives.
    if (event.kind == RunEventKind::Exit) file_there_at_exit = std::filesystem::exists(file);
    if (event.kind != RunEventKind::Ready) return;
    // The user moves and resizes the window, then the system asks the program to end.
    auto* window = dynamic_cast<ViewWindow*>(a.webview_window("main").get());
    gtk_window_move(window->gtk_window(), 150, 120);
    gtk_window_resize(window->gtk_window(), 900, 650);
    // After 1500 ms the process sends itself SIGTERM. run must still return 0, and G_SOURCE_REMOVE
    // makes the timeout fire only once.
    g_timeout_add(
        1500,
        [](gpointer) -> gboolean {
          kill(getpid(), SIGTERM);
          return G_SOURCE_REMOVE;
        },
        nullptr);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(file_there_at_exit);
  auto records = common::decode_geometry(read_file(file));
  ASSERT_TRUE(records) << read_file(file);
  ASSERT_EQ(records->count("main"), 1u);
  // The stored record must hold the moved and resized values, 900 by 650 at 150, 120, not the 700
  // by 500 at 70, 90 it was built with.
  EXPECT_EQ(records->at("main"), (common::WindowGeometry{900, 650, 150, 120, false, true, false}));

  // The next start builds "main" hidden with other values: size and place come back, visibility not.
  auto next = start_again({"--role=geometry-restore"});
  ASSERT_EQ(next.status, 0) << next.out;
  // With exceptions disabled, invalid output becomes a discarded value instead of throwing, and
  // the next assertion prints it.
  auto seen = json::parse(next.out, nullptr, false);
  ASSERT_FALSE(seen.is_discarded()) << next.out;
  // The restore run reports main hidden with the saved place and size, because visibility is not
  // taken from the file.
  EXPECT_EQ(seen, (json{{"visible", false}, {"x", 150}, {"y", 120}, {"width", 900}, {"height", 650}}));
}

TEST(Facilities, AutostartEntryFollowsEnableAndDisable) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  auto backend = make_gtk_backend();
  const auto entry = *common::xdg_config_home() / "autostart" / "de.lurdek.ai.desktop";
  std::vector<std::string> steps;
  std::string written;

  Builder builder(*backend);
  builder.facility(AutostartFacility{{"--autostart"}}).setup([&](AppHandle& app) -> Status {
    // Each step records when, then on, off or the error text, then whether the desktop entry file
    // exists. For example, "enabled:on:file".
    auto state = [&](const char* when) {
      auto enabled = app.autostart_is_enabled();
      steps.push_back(std::string(when) + ":" + (enabled ? (*enabled ? "on" : "off") : enabled.error()) +
                      ":" + (std::filesystem::exists(entry) ? "file" : "none"));
    };
    state("start");
    // A failed enable or disable is returned from setup, so build fails and the assertion prints
    // its error.
    if (auto done = app.autostart_enable(); !done) return done;
    state("enabled");
    written = read_file(entry);
    if (auto done = app.autostart_disable(); !done) return done;
    state("disabled");
    // The app exits from inside setup, so run ends without any window having been built.
    app.exit(0);
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ((*app)->run({}), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"start:off:none", "enabled:on:file", "disabled:off:none"}));
  // The entry must carry the facility's "--autostart" argument at the end of a line.
  EXPECT_NE(written.find(" --autostart\n"), std::string::npos) << written;
}

}  // namespace
}  // namespace lurdek::shell::gtk::testing

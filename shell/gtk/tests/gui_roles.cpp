/*
 * Runs the roles that the GUI test binary plays as separate processes, picked by run_role from the
 * name after "--role=". Each role builds its own app against one test page and tells the parent
 * what happened through its exit status and standard output. The second start builds with the
 * single-instance and link-delivery facilities, and any return from build counts as no handover.
 * The geometry role builds a hidden window, lets the geometry facility act, and prints what the
 * window's queries report once the app is ready.
 */
#include "gui_roles.hpp"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "gui_harness.hpp"
#include "lurdek/shell/gtk/backend.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

int second_start() {
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  auto backend = make_gtk_backend();
  Builder builder(*backend);
  builder.facility(SingleInstanceFacility{}).facility(LinkDeliveryFacility{});
  auto app = builder.build(test_context(assets));
  // Reaching this line means the start did not hand over.
  std::printf("%s\n", app ? "not handed over" : app.error().c_str());
  // Status 4 marks a start that was not handed over; the printed line shows the parent why.
  return 4;
}

int geometry_restore() {
  start_watchdog(30);
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  auto backend = make_gtk_backend();
  Builder builder(*backend);
  // The state file is named by a relative path, so it is resolved against the working directory
  // the parent gives this process.
  builder.facility(WindowGeometryFacility{".window-state.json"}).setup([](AppHandle& app) -> Status {
    WindowBuilder window;
    window.label = "main";
    window.url = *url::parse("lurdek://localhost/index.html");
    window.inner_size = LogicalSize{400, 300};
    window.position = LogicalPosition{10, 10};
    window.visible = false;
    auto built = app.build_window(std::move(window));
    if (!built) return unexpected(built.error());
    return {};
  });
  auto app = builder.build(test_context(assets));
  if (!app) {
    std::printf("build failed: %s\n", app.error().c_str());
    // Status 5 separates a failed build from a run that reached Ready.
    return 5;
  }
  return (*app)->run([](AppHandle& a, const RunEvent& event) {
    if (event.kind != RunEventKind::Ready) return;
    auto main = a.webview_window("main");
    auto visible = main->is_visible();
    auto position = main->outer_position();
    auto size = main->inner_size();
    // A failed visibility query puts its error text in place of the flag, and failed position or
    // size queries leave their keys out, so the parent can tell which query failed.
    nlohmann::json seen = {{"visible", visible ? nlohmann::json(*visible) : nlohmann::json(visible.error())}};
    if (position) seen.update({{"x", position->x}, {"y", position->y}});
    if (size) seen.update({{"width", size->width}, {"height", size->height}});
    std::printf("%s", seen.dump().c_str());
    // Flushed before exit, because the parent reads this output from a pipe.
    std::fflush(stdout);
    a.exit(0);
  });
}

}  // namespace

int run_role(const char* role, int, char**) {
  if (std::strcmp(role, "second-start") == 0) return second_start();
  if (std::strcmp(role, "geometry-restore") == 0) return geometry_restore();
  std::fprintf(stderr, "unknown role %s\n", role);
  // Status 2 marks an unknown role; the remaining arguments are not used by any role.
  return 2;
}

}  // namespace lurdek::shell::gtk::testing

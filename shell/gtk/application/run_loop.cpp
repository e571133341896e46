// The run loop of the GTK application: Ready on the first idle turn, the platform's request to
// terminate (SIGTERM, SIGINT, SIGHUP), and Exit when the loop ends.
#include <glib-unix.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "application/gtk_app.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

// Exit status of a setup step that failed.
constexpr int kSetupFailedStatus = 101;

void call_handler(const RunEventHandler& handler, AppHandle& app, const RunEvent& event) {
  if (!handler) return;
  try {
    handler(app, event);
  } catch (...) {
    std::fprintf(stderr, "the run-event handler failed\n");
  }
}

}  // namespace

int GtkApp::run(RunEventHandler handler) {
  if (!main_.is_current()) return 1;
  handler_ = std::move(handler);
  loop_ = adopt_ref(g_main_loop_new(nullptr, FALSE));

  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources_.push_back(g_unix_signal_add(
        signal_number,
        [](gpointer data) -> gboolean {
          static_cast<GtkApp*>(data)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this));
  }
  g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<GtkApp*>(data)->ready();
        return G_SOURCE_REMOVE;
      },
      this);

  g_main_loop_run(loop_.get());

  for (guint id : signal_sources_) g_source_remove(id);
  signal_sources_.clear();
  finish(exit_code_);
  end_at_once_if_busy(exit_code_);
  return exit_code_;
}

// Once the run has ended nothing waits for a worker: one that is still busy (a stalled request)
// could use anything the destructors would free, so the process ends here without them.
void GtkApp::end_at_once_if_busy(int code) {
  constexpr std::chrono::milliseconds kGrace(200);
  if (workers_.stop_within(kGrace) && blocking_.stop_within(kGrace)) return;
  std::fflush(nullptr);
  _exit(code);
}

// At Exit the windows leave the screen at once, whatever still has to end behind them.
void GtkApp::hide_all_windows() {
  for (const auto& window : windows_in_order()) {
    if (window->alive()) gtk_widget_hide(GTK_WIDGET(window->gtk_window()));
  }
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

void GtkApp::ready() {
  if (ready_done_ || exit_requested_) return;
  ready_done_ = true;
  if (spec_.setup) {
    Status status = unexpected(std::string("the setup step failed"));
    try {
      status = spec_.setup(*this);
    } catch (const std::exception& e) {
      status = unexpected(std::string(e.what()));
    } catch (...) {
    }
    if (!status) {
      // Fatal: reported here, and run() returns the status without Ready or Exit reaching anyone.
      std::fprintf(stderr, "Failed to setup app: %s\n", status.error().c_str());
      std::fflush(stderr);
      setup_failed_ = true;
      exit_requested_ = true;
      exit_code_ = kSetupFailedStatus;
      g_main_loop_quit(loop_.get());
      return;
    }
  }
  // None of the facilities acts on Ready; the program's handler sees it after them.
  call_handler(handler_, *this, RunEvent{RunEventKind::Ready, false, 0});
}

void GtkApp::exit(int code) {
  (void)main_.run([this, code] { request_exit(code); });
}

void GtkApp::request_exit(int code) {
  if (exit_requested_) return;
  exit_requested_ = true;
  exit_code_ = code;
  call_handler(handler_, *this, RunEvent{RunEventKind::ExitRequested, false, code});
  if (loop_) g_main_loop_quit(loop_.get());
}

void GtkApp::finish(int code) {
  if (setup_failed_) {
    if (single_instance_) single_instance_->stop();
    main_.close_and_drain();
    return;
  }
  // No hand-over to a process that is ending; the windows leave the screen, their geometry taken
  // as it was shown.
  if (single_instance_) single_instance_->stop();
  remember_geometry();
  hide_all_windows();
  // The facilities' Exit hooks in their order, then the program's handler.
  for (const auto& facility : spec_.facilities) {
    if (std::holds_alternative<SingleInstanceFacility>(facility) && single_instance_)
      single_instance_->stop();
    if (std::holds_alternative<WindowGeometryFacility>(facility)) write_geometry();
  }
  // A start that comes now waits for this process to end instead of starting beside it.
  if (single_instance_) single_instance_->keep_lock_until_exit();
  call_handler(handler_, *this, RunEvent{RunEventKind::Exit, false, code});
  main_.close_and_drain();
}

}  // namespace lurdek::shell::gtk

#pragma once
// Plain values shared by the shell's interface: geometry, run events, window events.

#include <cstdint>
#include <memory>

namespace lurdek::shell {

struct LogicalSize {
  double width = 0, height = 0;
};
struct LogicalPosition {
  double x = 0, y = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
};
struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
};

enum class RunEventKind {
  Ready,          // the application has finished launching (once)
  Reopen,         // the platform's reopen request (never raised by the GTK backend: there is no Dock)
  ExitRequested,  // the loop was asked to exit; never refused
  Exit,           // the loop ends
  Other,          // everything else the loop reports
};

struct RunEvent {
  RunEventKind kind = RunEventKind::Other;
  bool has_visible_windows = false;  // for Reopen
  int exit_code = 0;                 // for ExitRequested and Exit
};

enum class WindowEventKind { CloseRequested, Destroyed, Resized, Moved, Focused, Unfocused, Other };

// A window event; for CloseRequested the listener may prevent the close.
class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind, std::shared_ptr<bool> close_prevented = nullptr)
      : kind_(kind), close_prevented_(std::move(close_prevented)) {}
  WindowEventKind kind() const { return kind_; }
  // Keeps the window open; only meaningful for CloseRequested.
  void prevent_close() const {
    if (close_prevented_) *close_prevented_ = true;
  }

 private:
  WindowEventKind kind_;
  std::shared_ptr<bool> close_prevented_;
};

enum class PageLoadEvent { Started, Finished };

}  // namespace lurdek::shell

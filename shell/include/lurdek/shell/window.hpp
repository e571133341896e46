#pragma once
// Web-view windows: how the program describes one (WindowBuilder) and what it can ask of one.
// Operations made on the main thread run at once; made elsewhere they are posted to the main loop.
// A query made elsewhere waits for its answer; an operation does not wait for its effect.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lurdek/expected.hpp"
#include "lurdek/shell/types.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::shell {

class WebViewWindow;

// A JavaScript alert, confirm or prompt waiting for its answer; answered at most once.
class ScriptDialog {
 public:
  enum class Kind { Alert, Confirm, Prompt, BeforeUnloadConfirm };
  virtual ~ScriptDialog() = default;
  virtual Kind kind() const = 0;
  virtual const std::string& message() const = 0;
  virtual const std::optional<std::string>& default_text() const = 0;  // Prompt only
  // Alert: any call ends it. Confirm: `confirmed`. Prompt: text for OK, none for cancel.
  virtual void answer(bool confirmed, std::optional<std::string> text = std::nullopt) = 0;
};

// A native message dialog: modal for its window only and shown with it (application-modal without one).
struct AlertSpec {
  std::string title;
  std::string body;
  std::vector<std::string> buttons;       // first is the default (Return); the second answers Escape
  std::optional<std::string> text_field;  // present: a text field with this text, holding the focus
  int text_field_width = 320;
  // A text field shows at most this many bytes of its text; a longer text that the user leaves
  // unchanged is answered whole.
  static constexpr std::size_t kTextFieldShownBytes = 32 * 1024;
  bool of_page = false;  // a page's dialog: answered as dismissed when the page's web process ends
};

struct AlertResponse {
  int button = -1;   // index into AlertSpec::buttons; -1 when dismissed otherwise
  std::string text;  // the text field's text at that moment
};

// The web view that asked for a new window; the new view must be made related to it.
class RelatedView {
 public:
  virtual ~RelatedView() = default;
};

struct NewWindowRequest {
  url::Url url;
  std::optional<LogicalSize> size;
  std::optional<LogicalPosition> position;
  std::shared_ptr<RelatedView> opener;
  // The user's click or key press that let the page ask; numbered upwards through the process, so a
  // later activation has a larger number. None: the request came without one.
  std::optional<std::uint64_t> user_activation;
};

// A window that was built for the request, or none to deny it.
struct NewWindowResponse {
  std::shared_ptr<WebViewWindow> window;
};

struct DownloadRequested {
  url::Url url;
  std::filesystem::path destination;  // the web view's proposal; the handler may replace it
  // The web view writes into destination + working_suffix and renames that at the end; empty when it
  // writes the destination itself.
  std::string working_suffix;
  // The web view writes over an empty file made at the destination, so the handler may reserve the
  // name by creating it; false: it refuses an existing destination, and the name is only looked up.
  bool writes_over_reserved = false;
};
struct DownloadFinished {
  url::Url url;
  std::optional<std::filesystem::path> path;
  bool success = false;
};
using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

using PageLoadHandler = std::function<void(WebViewWindow&, const url::Url&, PageLoadEvent)>;
// Whose frame navigates: the page's own (the top frame) or a frame's (an iframe's). A gesture is no sign
// of it, since a click lands in a frame as well.
enum class FrameOf {
  Page,
  Frame,
  Unknown,  // not known yet: the backend can find out by letting the request start (AskWhoseFrame)
};
// How a navigation came about, as far as the web view tells.
struct NavigationCause {
  bool user_gesture = false;  // the user's click or key press started it
  bool redirect = false;      // a server's redirect of a navigation already under way
  FrameOf frame = FrameOf::Frame;
  bool history = false;  // a move in the view's history (back, forward), not a new load
};
inline constexpr NavigationCause user_navigation{true, false,
                                                 FrameOf::Page};  // a click on a link of the page
// Load: the view loads it. Refuse: it stays where it is. AskWhoseFrame: only for an unknown frame, when
// the answer depends on it; the backend asks again with the frame once it knows (or with Frame).
enum class NavigationAnswer { Load, Refuse, AskWhoseFrame };
using NavigationHandler = std::function<NavigationAnswer(const url::Url&, const NavigationCause&)>;
using NewWindowHandler = std::function<NewWindowResponse(const NewWindowRequest&)>;
// Requested: true lets the download go on (to the possibly replaced destination). Finished: ignored.
using DownloadHandler = std::function<bool(WebViewWindow&, DownloadEvent&)>;
using ScriptDialogHandler = std::function<void(WebViewWindow&, std::shared_ptr<ScriptDialog>)>;
using WindowEventListener = std::function<void(const WindowEvent&)>;

struct WindowBuilder {
  std::string label;
  url::Url url;  // the content: a local page (lurdek://localhost/...) or a web page
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalPosition> position;
  bool center = false;
  bool visible = true;
  bool focused = true;
  PageLoadHandler on_page_load;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  std::shared_ptr<DownloadHandler> on_download;
  std::shared_ptr<RelatedView> related_view;  // for a window answering a page's new-window request
};

class WebViewWindow {
 public:
  virtual ~WebViewWindow() = default;
  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status close() = 0;  // a close request, as the close button makes it
  virtual Status navigate(const url::Url& url) = 0;
  virtual Status eval(std::string script) = 0;  // result not awaited

  virtual Expected<bool> is_visible() = 0;
  virtual Expected<bool> is_focused() = 0;
  virtual Expected<bool> is_minimized() = 0;
  virtual Expected<PhysicalPosition> outer_position() = 0;
  virtual Expected<PhysicalSize> inner_size() = 0;
  virtual Expected<std::string> title() = 0;

  virtual void on_window_event(WindowEventListener listener) = 0;
  // Replaces the web view's native JavaScript dialogs by the handler (main thread only).
  virtual Status set_script_dialog_handler(ScriptDialogHandler handler) = 0;
};

}  // namespace lurdek::shell

#pragma once
// One web-view window: a GtkWindow holding the application menu bar and a WebKitWebView.
// The object lives on in the program's hands after the window is destroyed; it then refuses every call.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lurdek/shell/common/geometry_store.hpp"
#include "lurdek/shell/window.hpp"
#include "support/glib_ptr.hpp"
#include "web_process/navigation_guard.hpp"
#include "windows/window_host.hpp"

namespace lurdek::shell::gtk {

// The opener of a page's new-window request; a window built with it shares the opener's web process.
class GtkRelatedView final : public RelatedView {
 public:
  explicit GtkRelatedView(GRef<WebKitWebView> view) : view_(std::move(view)) {}
  WebKitWebView* view() const { return view_.get(); }

 private:
  GRef<WebKitWebView> view_;
};

inline constexpr const char* kWindowClosed = "the window is closed";

class ViewWindow final : public WebViewWindow, public std::enable_shared_from_this<ViewWindow> {
 public:
  // Main thread only; the app registers the result under its label.
  static Expected<std::shared_ptr<ViewWindow>> create(WindowHost& host, WindowBuilder builder);
  ~ViewWindow() override;

  const std::string& label() const override { return label_; }

  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status close() override;
  Status navigate(const url::Url& url) override;
  Status eval(std::string script) override;

  Expected<bool> is_visible() override;
  Expected<bool> is_focused() override;
  Expected<bool> is_minimized() override;
  Expected<PhysicalPosition> outer_position() override;
  Expected<PhysicalSize> inner_size() override;
  Expected<std::string> title() override;

  void on_window_event(WindowEventListener listener) override;
  Status set_script_dialog_handler(ScriptDialogHandler handler) override;

  // Main thread only, for the backend's own parts.
  bool alive() const { return window_ != nullptr; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_.get(); }
  WindowHost& host() const { return host_; }
  // The program's download handler; shared with the downloads this window started.
  const std::shared_ptr<DownloadHandler>& download_handler() const { return on_download_; }
  // The window's geometry to remember; none when it was never on screen and nothing was restored.
  std::optional<common::WindowGeometry> geometry_to_save() const;
  Expected<bool> is_maximized();
  Expected<bool> is_fullscreen();
  Expected<bool> is_decorated();
  Expected<bool> is_resizable();
  Expected<double> scale_factor();
  Expected<PhysicalSize> outer_size();
  Expected<PhysicalPosition> inner_position();
  void toggle_fullscreen();
  void toggle_maximized();
  void iconify();
  void apply_geometry(const common::WindowGeometry& record);
  // What the window adds around its web view (physical pixels): the menu bar, and when decorated the
  // title bar and frame as far as the toolkit or the window manager tells them.
  common::Decorations decorations(bool decorated) const;
  // Evaluates a script in a named script world (the bridge's relay world); not awaited.
  Status eval_in_world(std::string script, std::string world);
  // The web view that opened this one (for a window answering a page's new-window request).
  WebKitWebView* related_opener() const { return related_opener_; }
  // The window that the page's script message came from is the one that shows it now.
  static ViewWindow* from_web_view(WebKitWebView* view);
  // A dialog of this window: modal for this window only, above it, shown and hidden with it; one of
  // the page's (`of_page`) is answered as cancelled when the page's web process ends.
  void attach_dialog(GtkWindow* dialog, bool of_page);

  // Signal handlers (main thread), called by the trampolines of this backend.
  gboolean handle_delete();
  void handle_destroy();
  void handle_configure();
  void handle_size_allocate();
  void handle_map();
  void handle_window_state(GdkWindowState state);
  void handle_focus(bool in);
  gboolean handle_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  GtkWidget* handle_create(WebKitNavigationAction* action);
  void handle_ready_to_show();
  void handle_load_changed(WebKitLoadEvent event);
  void handle_uri_changed();
  gboolean handle_load_failed(const char* failing_uri, GError* error);
  gboolean handle_script_dialog(WebKitScriptDialog* dialog);
  void handle_web_view_close();
  void handle_shown();
  void handle_hidden();
  void handle_web_process_terminated();
  void handle_drop();
  void handle_user_input();
  void handle_context_menu_dismissed();
  // The user clicked a link of the page's own document (pages/link_clicks.hpp); its navigation follows.
  void note_page_link_click(std::string uri);
  gboolean handle_user_message(WebKitUserMessage* message);
  void handle_dialog_destroyed(GtkWindow* dialog);

 private:
  friend void connect_window_signals(ViewWindow& window);
  ViewWindow(WindowHost& host, std::string label);
  void emit(WindowEventKind kind, std::shared_ptr<bool> close_prevented = nullptr);
  // Drops this object's signal handlers and its mark on the view, so GTK no longer calls into it.
  void disconnect_from_gtk();
  int menu_bar_height() const;
  std::string current_uri() const;
  void report_load_started();
  // Whose frame a navigation is, and the program's answer (windows/navigation_frames.cpp).
  FrameOf frame_of(const url::Url& target, const std::string& uri, const NavigationCause& cause);
  bool decide_navigation(const url::Url& target, WebKitNavigationAction* action);
  bool is_refused_load(const char* uri) const;
  std::optional<std::uint64_t> user_activation(WebKitNavigationAction* action) const;
  void note_failed_load(const char* failing_uri);
  void report_page_load(const std::string& uri, PageLoadEvent event);
  void present(bool focused);
  void present_dialogs();
  void request_close();
  int scale() const;
  static int scale_of(GtkWidget* widget);
  // On Wayland the compositor places windows: a window can neither set nor learn its position.
  static bool compositor_places(GtkWidget* widget);
  PhysicalPosition current_position() const;
  std::pair<int, int> centred_position() const;
  PhysicalSize current_inner_size() const;
  // Runs the operation on the main thread when the window still exists; posted from elsewhere.
  Status operate(std::function<void(ViewWindow&)> op);
  template <class T>
  Expected<T> ask(std::function<Expected<T>(ViewWindow&)> fn);

  WindowHost& host_;
  std::string label_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  GRef<WebKitWebView> view_;
  WebKitWebView* related_opener_ = nullptr;  // compared only, never dereferenced
  GtkWidget* menu_bar_ = nullptr;
  PageLoadHandler on_page_load_;
  NavigationHandler on_navigation_;
  NewWindowHandler on_new_window_;
  std::shared_ptr<DownloadHandler> on_download_;
  ScriptDialogHandler script_dialog_handler_;
  std::vector<WindowEventListener> listeners_;
  GRef<GtkWindowGroup> group_;  // its own group: its dialogs block only this window
  struct Dialog {
    GtkWindow* window;  // destroyed with this window at the latest
    bool of_page;
  };
  std::vector<Dialog> dialogs_;

  // Shown once WebKit has sized a page-requested window (ready-to-show), not at build.
  bool show_when_ready_ = false;
  bool focus_when_ready_ = false;
  bool builder_had_position_ = false;
  // Where the window goes when first shown (logical); none: centred. Reported until it is on screen,
  // since the server's position is meaningless before the window manager has placed it.
  std::optional<std::pair<int, int>> intended_position_;
  LogicalSize default_inner_{800, 600};
  bool mapped_once_ = false;
  // A started load whose URI WebKit has not announced yet: a page's own navigation still shows the
  // old URI at the start and gets the new one with notify::uri.
  bool start_unreported_ = false;
  std::string loading_uri_;    // the page the current load is for, once known
  bool load_failed_ = false;   // the current load failed: it is never reported as loaded
  std::string committed_uri_;  // the page the view shows; a failed load's URI returns to it
  // When the user last dropped something on the view: the navigation it starts carries no gesture flag.
  gint64 dropped_at_ = 0;
  // When the user last clicked, typed or chose from the context menu in the view: a history move
  // never carries WebKit's gesture flag, not even the user's own Back.
  gint64 input_at_ = 0;
  // The link the user last clicked in the page's own document, and when: its navigation is the page's.
  std::string page_link_;
  gint64 page_link_at_ = 0;
  bool extension_ready_ = false;       // the page's web process stops and reports what it is asked to
  web_process::GuardedUrls probing_;   // requests let start to learn whose frame sent them
  std::string refused_uri_;            // the page's own request the web process stopped last
  std::string own_navigation_;         // the URL the program itself loads next in this view
  std::uint64_t user_activation_ = 0;  // the latest click or key press in the view
  bool minimized_ = false, maximized_ = false, fullscreen_ = false;
  std::optional<common::WindowGeometry>
      normal_;  // last size and position while neither maximised nor full screen
  PhysicalSize last_size_{};
  PhysicalPosition last_position_{};
};

// A query waits for the main thread's answer; a window closed meanwhile answers kWindowClosed.
template <class T>
Expected<T> ViewWindow::ask(std::function<Expected<T>(ViewWindow&)> fn) {
  std::weak_ptr<ViewWindow> weak = weak_from_this();
  return host_.main_thread().query<T>([weak, fn = std::move(fn)]() -> Expected<T> {
    auto self = weak.lock();
    if (!self || !self->alive()) return unexpected(std::string(kWindowClosed));
    return fn(*self);
  });
}

}  // namespace lurdek::shell::gtk

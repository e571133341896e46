// The GTK window's signals: close requests, keys, destruction, moves, resizes, state and focus.
#include "windows/window_signals.hpp"

#include "lurdek/shell/common/start_trace.hpp"
#include "menus/menu_items.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

// Every handler's user data is the ViewWindow pointer given in connect_window_signals. The
// handlers therefore rely on disconnect_from_gtk in handle_destroy running before that object can
// go away.
ViewWindow& self(gpointer data) { return *static_cast<ViewWindow*>(data); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) { return self(data).handle_delete(); }
void on_destroy(GtkWidget*, gpointer data) { self(data).handle_destroy(); }
// Returning FALSE lets GTK's own handling and any other handlers still see the event; the other
// event handlers here do the same.
gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  self(data).handle_configure();
  return FALSE;
}
void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) { self(data).handle_size_allocate(); }
gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  self(data).handle_map();
  return FALSE;
}
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  self(data).handle_window_state(event->new_window_state);
  return FALSE;
}
gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  self(data).handle_focus(true);
  return FALSE;
}
gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  self(data).handle_focus(false);
  return FALSE;
}

// The edit keys go to the focused widget (the web view) first; the menu's accelerator acts only on
// what the page leaves, which the web view hands back as the same event once its page has passed.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  // Keys outside the page-first set fall through to GTK's default handling. For page-first keys
  // the focused widget gets the event first, and the window's accelerators act only if nothing
  // handled it. Returning TRUE stops the default handler from running the accelerators a second
  // time.
  if (!is_page_first_key(event->keyval, GdkModifierType(event->state))) return FALSE;
  GtkWindow* window = GTK_WINDOW(widget);
  if (!gtk_window_propagate_key_event(window, event)) gtk_window_activate_key(window, event);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  return self(data).handle_decide_policy(decision, type);
}
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  return self(data).handle_create(action);
}
void on_ready_to_show(WebKitWebView*, gpointer data) { self(data).handle_ready_to_show(); }
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Start-phase trace marks for the commit and finish of each load, named by window label.
  if (event == WEBKIT_LOAD_COMMITTED) common::trace_start_phase("load committed " + self(data).label());
  if (event == WEBKIT_LOAD_FINISHED) common::trace_start_phase("load finished " + self(data).label());
  self(data).handle_load_changed(event);
}
void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer data) { self(data).handle_uri_changed(); }
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  return self(data).handle_load_failed(failing_uri, error);
}
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  return self(data).handle_script_dialog(dialog);
}
void on_view_close(WebKitWebView*, gpointer data) { self(data).handle_web_view_close(); }
void on_shown(GtkWidget*, gpointer data) { self(data).handle_shown(); }
void on_hidden(GtkWidget*, gpointer data) { self(data).handle_hidden(); }
gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
  self(data).handle_drop();
  return FALSE;  // the web view still takes the drop
}
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  return self(data).handle_user_message(message);
}
gboolean on_user_input(GtkWidget*, GdkEvent*, gpointer data) {
  self(data).handle_user_input();
  return FALSE;  // the page still gets the click or key
}
void on_context_menu_dismissed(WebKitWebView*, gpointer data) { self(data).handle_context_menu_dismissed(); }
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  self(data).handle_web_process_terminated();
}

}  // namespace

// configure-event, show and size-allocate are connected after the default handlers, so their
// handlers read the state GTK has already updated. Each call connects every handler again, so this
// must run once per window.
void connect_window_signals(ViewWindow& window) {
  gpointer data = &window;
  GObject* gtk_window = G_OBJECT(window.window_);
  g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), data);
  g_signal_connect(gtk_window, "key-press-event", G_CALLBACK(on_key_press), data);
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), data);
  g_signal_connect_after(gtk_window, "configure-event", G_CALLBACK(on_configure), data);
  g_signal_connect(gtk_window, "map-event", G_CALLBACK(on_map), data);
  g_signal_connect(gtk_window, "window-state-event", G_CALLBACK(on_window_state), data);
  g_signal_connect(gtk_window, "focus-in-event", G_CALLBACK(on_focus_in), data);
  g_signal_connect(gtk_window, "focus-out-event", G_CALLBACK(on_focus_out), data);
  g_signal_connect_after(gtk_window, "show", G_CALLBACK(on_shown), data);
  g_signal_connect(gtk_window, "hide", G_CALLBACK(on_hidden), data);

  GObject* view = G_OBJECT(window.view_.get());
  g_signal_connect_after(view, "size-allocate", G_CALLBACK(on_size_allocate), data);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(view, "create", G_CALLBACK(on_create), data);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), data);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), data);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), data);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), data);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), data);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), data);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), data);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), data);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), data);
  // Button and key presses on the view count as user input; the handler returns FALSE, so the page
  // still receives them.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_input), data);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_input), data);
  g_signal_connect(view, "context-menu-dismissed", G_CALLBACK(on_context_menu_dismissed), data);
}

gboolean ViewWindow::handle_delete() {
  // keep holds the window alive in case a listener drops the last shared reference during emit.
  // prevented is shared so any listener can set it; TRUE then stops GTK from destroying the
  // window.
  auto keep = shared_from_this();
  auto prevented = std::make_shared<bool>(false);
  emit(WindowEventKind::CloseRequested, prevented);
  return *prevented ? TRUE : FALSE;
}

void ViewWindow::handle_destroy() {
  // The order matters. The host is told first, then Destroyed is emitted while window_ is still
  // set. Signals are disconnected next so no handler reaches this object again, and only then is
  // window_ cleared. After that request_close skips its destroy and scale() reads 1. Listeners and
  // the dialog handler are released last.
  auto keep = shared_from_this();
  host_.window_destroyed(*this);
  emit(WindowEventKind::Destroyed);
  disconnect_from_gtk();
  window_ = nullptr;
  listeners_.clear();
  script_dialog_handler_ = nullptr;
}

void ViewWindow::handle_configure() {
  // Under a compositor that places windows no Moved event is ever emitted, since GTK's reported
  // position means nothing there.
  if (compositor_places(GTK_WIDGET(window_))) return;  // what GTK reports there is no place on screen
  const PhysicalPosition position = current_position();
  // configure-event also fires for resizes; an unchanged position is not treated as a move.
  if (position.x == last_position_.x && position.y == last_position_.y) return;
  last_position_ = position;
  // Only a normal, already-mapped window updates normal_, so the remembered position stays the
  // unmaximized one. Moved is still emitted in every state.
  if (mapped_once_ && !maximized_ && !fullscreen_ && !minimized_) {
    common::WindowGeometry record = normal_.value_or(common::WindowGeometry{});
    record.x = position.x;
    record.y = position.y;
    normal_ = record;
  }
  emit(WindowEventKind::Moved);
}

void ViewWindow::handle_size_allocate() {
  // Before the first map the allocation is not final. handle_map calls this right after setting
  // mapped_once_, so the first real size is recorded and Resized is emitted.
  if (!mapped_once_) return;
  const PhysicalSize size = current_inner_size();
  // Sizes are compared in physical pixels against the last one reported; repeated allocations of
  // the same size emit nothing.
  if (size.width == last_size_.width && size.height == last_size_.height) return;
  last_size_ = size;
  if (!maximized_ && !fullscreen_ && !minimized_) {
    common::WindowGeometry record = normal_.value_or(common::WindowGeometry{});
    record.width = size.width;
    record.height = size.height;
    normal_ = record;
  }
  emit(WindowEventKind::Resized);
}

void ViewWindow::handle_map() {
  // Only the first map matters; a window mapped again after a hide keeps its recorded state.
  if (mapped_once_) return;
  mapped_once_ = true;
  handle_size_allocate();
}

// Each event carries the whole new state, so all three flags are replaced rather than toggled; a
// window both maximized and fullscreen has both set.
void ViewWindow::handle_window_state(GdkWindowState state) {
  minimized_ = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  maximized_ = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  fullscreen_ = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void ViewWindow::handle_focus(bool in) { emit(in ? WindowEventKind::Focused : WindowEventKind::Unfocused); }

}  // namespace lurdek::shell::gtk

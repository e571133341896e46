// A window's operations and queries from any thread: run at once on the main thread, else posted there.
#include <gtk/gtk.h>

#include "lurdek/shell/common/start_trace.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {

// On the main thread op runs at once, but is refused with kWindowClosed if the window is no longer
// alive. From another thread op is posted holding only a weak pointer, so a queued op neither
// keeps the window alive nor runs on a dead one. Success then means "posted", not "done"; an op
// that later finds the window gone is dropped without a report. kLoopEnded is returned only when
// the post itself is refused.
Status ViewWindow::operate(std::function<void(ViewWindow&)> op) {
  if (host_.main_thread().is_current()) {
    if (!alive()) return unexpected(std::string(kWindowClosed));
    op(*this);
    return {};
  }
  std::weak_ptr<ViewWindow> weak = weak_from_this();
  if (!host_.main_thread().post([weak, op = std::move(op)] {
        if (auto self = weak.lock(); self && self->alive()) op(*self);
      })) {
    return unexpected(std::string(kLoopEnded));
  }
  return {};
}

Status ViewWindow::show() {
  return operate([](ViewWindow& w) { gtk_widget_show(GTK_WIDGET(w.window_)); });
}

Status ViewWindow::hide() {
  return operate([](ViewWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window_)); });
}

Status ViewWindow::unminimize() {
  return operate([](ViewWindow& w) { gtk_window_deiconify(w.window_); });
}

Status ViewWindow::set_focus() {
  return operate([](ViewWindow& w) { w.present(true); });
}

Status ViewWindow::close() {
  return operate([](ViewWindow& w) { w.request_close(); });
}

// The close button's road, taken at once: delete-event asks the listeners, and unless one of them
// keeps the window it is destroyed. (gtk_window_close defers the request and drops it under a grab.)
void ViewWindow::request_close() {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  if (GdkWindow* surface = gtk_widget_get_window(widget))
    event->any.window = GDK_WINDOW(g_object_ref(surface));
  event->any.send_event = TRUE;
  gboolean kept = FALSE;
  // The extra reference keeps the widget's memory valid even if a delete-event handler destroys it
  // during emission.
  g_object_ref(widget);
  g_signal_emit_by_name(widget, "delete-event", event, &kept);
  // The widget is destroyed only if no handler kept it and window_ still names it. A handler that
  // already destroyed the window leaves window_ null through handle_destroy, so the window is
  // never destroyed twice.
  if (!kept && window_ == GTK_WINDOW(widget)) gtk_widget_destroy(widget);
  g_object_unref(widget);
  gdk_event_free(event);
}

Status ViewWindow::navigate(const url::Url& url) {
  // The href is copied into the op because the Url may be gone before a posted op runs.
  return operate([href = url.href()](ViewWindow& w) {
    w.own_navigation_ = href;
    webkit_web_view_load_uri(w.view_.get(), href.c_str());
    common::trace_start_phase("navigation requested " + w.label());
  });
}

Status ViewWindow::eval(std::string script) {
  return operate([script = std::move(script)](ViewWindow& w) {
    // No callback is passed, so the result and any script error are discarded. The explicit length
    // means the whole string is evaluated.
    webkit_web_view_evaluate_javascript(w.view_.get(), script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

Status ViewWindow::eval_in_world(std::string script, std::string world) {
  return operate([script = std::move(script), world = std::move(world)](ViewWindow& w) {
    // The same as eval, but run in the named script world.
    webkit_web_view_evaluate_javascript(w.view_.get(), script.c_str(), gssize(script.size()), world.c_str(),
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

Expected<bool> ViewWindow::is_visible() {
  return ask<bool>(
      [](ViewWindow& w) -> Expected<bool> { return bool(gtk_widget_get_visible(GTK_WIDGET(w.window_))); });
}

Expected<bool> ViewWindow::is_focused() {
  return ask<bool>([](ViewWindow& w) -> Expected<bool> { return bool(gtk_window_is_active(w.window_)); });
}

Expected<bool> ViewWindow::is_minimized() {
  // minimized_, maximized_ and fullscreen_ are cached from window-state-event, so they lag a
  // request just made until GTK reports back.
  return ask<bool>([](ViewWindow& w) -> Expected<bool> { return w.minimized_; });
}

Expected<bool> ViewWindow::is_maximized() {
  return ask<bool>([](ViewWindow& w) -> Expected<bool> { return w.maximized_; });
}

Expected<bool> ViewWindow::is_fullscreen() {
  return ask<bool>([](ViewWindow& w) -> Expected<bool> { return w.fullscreen_; });
}

Expected<bool> ViewWindow::is_decorated() {
  return ask<bool>([](ViewWindow& w) -> Expected<bool> { return bool(gtk_window_get_decorated(w.window_)); });
}

Expected<bool> ViewWindow::is_resizable() {
  return ask<bool>([](ViewWindow& w) -> Expected<bool> { return bool(gtk_window_get_resizable(w.window_)); });
}

Expected<std::string> ViewWindow::title() {
  return ask<std::string>([](ViewWindow& w) -> Expected<std::string> {
    const char* text = gtk_window_get_title(w.window_);
    // A title that was never set reads as an empty string.
    return std::string(text ? text : "");
  });
}
}  // namespace lurdek::shell::gtk

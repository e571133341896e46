// Building a web-view window, and its operations and queries from any thread.
#include "view_window.hpp"

#include <cmath>
#include <cstdio>
#include <tuple>

#include "alert.hpp"
#include "bridge.hpp"
#include "gtk_app.hpp"
#include "menu_bar.hpp"
#include "window_signals.hpp"

namespace lurdek::shell::gtk {
namespace {

// The error that operate and ask report once alive() is false, both for a direct call and for a
// job that was queued.
constexpr const char* kWindowClosed = "the window is closed";
// Under this key create stores a raw ViewWindow pointer on the view's object data. from_web_view
// reads it, and disconnect_from_gtk clears it so that a later lookup gets null.
constexpr const char* kViewWindowKey = "lurdek-view-window";

// Returns a new settings object holding one owned reference. create passes it as the construct
// property of every view, with or without an opener.
GRef<WebKitSettings> make_settings() {
  auto settings = adopt_ref(webkit_settings_new());
  // No developer tools, and file URLs get no more access than the web's defaults.
  g_object_set(settings.get(), "enable-developer-extras", FALSE, "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE, "javascript-can-access-clipboard", FALSE,
               nullptr);
  return settings;
}

// GTK reports an integer scale. Anything below 1 becomes 1, so the divisions by scale in create
// and apply_geometry never divide by zero.
int scale_of(GtkWidget* widget) {
  const int scale = gtk_widget_get_scale_factor(widget);
  return scale > 0 ? scale : 1;
}

}  // namespace

ViewWindow::ViewWindow(GtkApp& app, std::string label) : app_(app), label_(std::move(label)) {}

// After the object is gone, GTK must not call handlers that carry its dangling this pointer.
ViewWindow::~ViewWindow() { disconnect_from_gtk(); }

// Removes every handler whose user data is this: on the view, its user content manager, the window
// and each recorded dialog. It then forgets the dialogs, so a second call finds nothing to remove.
void ViewWindow::disconnect_from_gtk() {
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_.get()), this);
    g_object_set_data(G_OBJECT(view_.get()), kViewWindowKey, nullptr);
  }
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
  for (const Dialog& dialog : dialogs_) g_signal_handlers_disconnect_by_data(dialog.window, this);
  dialogs_.clear();
}

// The menu bar's natural height in logical pixels, or 0 without a bar. The window's size includes
// the bar, so every place that sizes the window from the view's size adds this.
int ViewWindow::menu_bar_height() const {
  int height = 0;
  if (menu_bar_) gtk_widget_get_preferred_height(menu_bar_, nullptr, &height);
  return height;
}

// Null for a null view, and for a view whose key was never set or has been cleared.
ViewWindow* ViewWindow::from_web_view(WebKitWebView* view) {
  return view ? static_cast<ViewWindow*>(g_object_get_data(G_OBJECT(view), kViewWindowKey)) : nullptr;
}

// Builds the view, then the window and layout, applies geometry, connects signals, and either
// loads the URL or leaves WebKit to fill a related view. It fails only when the builder names an
// opener that is not a GtkRelatedView with a view.
Expected<std::shared_ptr<ViewWindow>> ViewWindow::create(GtkApp& app, WindowBuilder builder) {
  std::shared_ptr<ViewWindow> self(new ViewWindow(app, builder.label));

  WebKitWebView* opener = nullptr;
  if (builder.related_view) {
    // dynamic_cast gives null for related views of another type, and that is turned into the error
    // below.
    auto* related = dynamic_cast<GtkRelatedView*>(builder.related_view.get());
    if (!related || !related->view())
      return unexpected(std::string("the opener is not a web view of this shell"));
    opener = related->view();
  }
  auto content = make_bridge_content_manager(app);
  auto settings = make_settings();
  // A related view is built from its opener and gets no web-context; a view without an opener
  // takes the app's context.
  GtkWidget* view_widget =
      opener ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager",
                                       content.get(), "settings", settings.get(), nullptr))
             : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                       "user-content-manager", content.get(), "settings", settings.get(),
                                       nullptr));
  // sink_ref claims the floating reference, so view_ keeps its own reference to the view apart
  // from the box that will contain it.
  self->view_ = sink_ref(WEBKIT_WEB_VIEW(view_widget));
  self->related_opener_ = opener;
  // The pointer is stored without a reference; ownership stays with whoever holds the shared_ptr.
  g_object_set_data(G_OBJECT(view_widget), kViewWindowKey, self.get());

  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = self->window_;
  gtk_window_set_title(window, builder.title.c_str());
  // Each window gets its own window group, and attach_dialog puts its dialogs in the same group.
  self->group_ = adopt_ref(gtk_window_group_new());
  gtk_window_group_add_window(self->group_.get(), window);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accelerators);
  // Once added, the window holds its own reference to the accelerator group, so the local one is
  // dropped; build_menu_bar still receives the pointer.
  g_object_unref(accelerators);
  if (app.menu()) {
    self->menu_bar_ = build_menu_bar(*app.menu(), *self, accelerators);
    gtk_box_pack_start(GTK_BOX(box), self->menu_bar_, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(box), view_widget, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  // Showing the box and not the window readies the contents while the window stays hidden until
  // present or show.
  gtk_widget_show_all(box);

  self->on_page_load_ = std::move(builder.on_page_load);
  self->on_navigation_ = std::move(builder.on_navigation);
  self->on_new_window_ = std::move(builder.on_new_window);
  self->on_download_ = std::move(builder.on_download);

  // Size and place: the remembered geometry wins over the builder's; visibility stays the builder's.
  const int scale = scale_of(GTK_WIDGET(window));
  if (builder.inner_size) self->default_inner_ = *builder.inner_size;
  auto remembered = app.remembered_geometry(self->label_);
  if (remembered) {
    // Remembered geometry is in physical pixels. For example, a width of 1600 at scale 2 gives a
    // default_inner_ width of 800 logical pixels.
    self->default_inner_ = {double(remembered->width) / scale, double(remembered->height) / scale};
    self->normal_ = *remembered;
  }
  // The view's size plus the bar. For example, 800x600 with a 30-pixel bar sets a default of
  // 800x630.
  gtk_window_set_default_size(window, int(std::lround(self->default_inner_.width)),
                              int(std::lround(self->default_inner_.height)) + self->menu_bar_height());
  // The minimum is put on the view widget, so the menu bar does not count toward it.
  if (builder.min_inner_size) {
    gtk_widget_set_size_request(view_widget, int(std::lround(builder.min_inner_size->width)),
                                int(std::lround(builder.min_inner_size->height)));
  }
  if (remembered) {
    // Integer division rounds down: a remembered x of 1001 at scale 2 moves the window to 500.
    gtk_window_move(window, remembered->x / scale, remembered->y / scale);
    // Until the window is first mapped, current_position reports this intended place instead of
    // asking GTK.
    self->intended_position_ = {remembered->x / scale, remembered->y / scale};
    gtk_window_set_decorated(window, remembered->decorated);
    if (remembered->maximized) gtk_window_maximize(window);
    if (remembered->fullscreen) gtk_window_fullscreen(window);
    self->builder_had_position_ = true;
  } else if (builder.position && !builder.center) {
    gtk_window_move(window, int(std::lround(builder.position->x)), int(std::lround(builder.position->y)));
    self->intended_position_ = {int(std::lround(builder.position->x)), int(std::lround(builder.position->y))};
    self->builder_had_position_ = true;
  } else {
    // Without a position the window is centred on the screen.
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  connect_window_signals(*self);
  connect_bridge(*self, content.get());

  if (opener) {
    // WebKit loads the request into the related view itself and says when it may be shown.
    self->show_when_ready_ = builder.visible;
    self->focus_when_ready_ = builder.focused;
  } else {
    // Without an opener the window loads the builder's URL itself. An invisible window stays
    // hidden until shown later.
    webkit_web_view_load_uri(self->view_.get(), builder.url.href().c_str());
    if (builder.visible) self->present(builder.focused);
  }
  return self;
}

// For an unfocused show, focus-on-map is turned off for this one map only and then restored, so
// later maps take focus as usual.
void ViewWindow::present(bool focused) {
  if (!focused) {
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_set_focus_on_map(window_, TRUE);
    return;
  }
  gtk_window_present(window_);
  // Keyboard focus goes to the view so that typing reaches the page.
  gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
  // Brought to front, the window must not cover its own open question.
  present_dialogs();
}

void ViewWindow::present_dialogs() {
  for (const Dialog& dialog : dialogs_) present_alert_dialog(dialog.window);
}

// Makes the dialog modal over this window, centres it on the window, adds it to the window's
// group, and records it. of_page marks dialogs the page asked for, which
// handle_web_process_terminated cancels.
void ViewWindow::attach_dialog(GtkWindow* dialog, bool of_page) {
  gtk_window_set_transient_for(dialog, window_);
  gtk_window_set_destroy_with_parent(dialog, TRUE);
  gtk_window_set_modal(dialog, TRUE);
  gtk_window_set_position(dialog, GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_group_add_window(group_.get(), dialog);
  dialogs_.push_back({dialog, of_page});
  // The unary plus turns the captureless lambda into a plain function pointer for G_CALLBACK. Its
  // data is this, so disconnect_from_gtk removes the handler.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                     static_cast<ViewWindow*>(data)->handle_dialog_destroyed(GTK_WINDOW(widget));
                   }),
                   this);
  // A window not on screen (hidden, or never shown under --autostart) shows its dialog with itself.
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) present_alert_dialog(dialog);
}

void ViewWindow::handle_dialog_destroyed(GtkWindow* dialog) {
  // Drops every record of that dialog window.
  std::erase_if(dialogs_, [dialog](const Dialog& d) { return d.window == dialog; });
}

void ViewWindow::handle_shown() {
  for (const Dialog& dialog : dialogs_) {
    // Brings back the dialogs that handle_hidden hid along with the window; dialogs already
    // visible are left alone.
    if (!gtk_widget_get_visible(GTK_WIDGET(dialog.window))) present_alert_dialog(dialog.window);
  }
}

void ViewWindow::handle_hidden() {
  // The records stay, so handle_shown can present these dialogs again.
  for (const Dialog& dialog : dialogs_) gtk_widget_hide(GTK_WIDGET(dialog.window));
}

void ViewWindow::handle_web_process_terminated() {
  // The page that asked is gone: nobody waits for the answer any more.
  std::vector<GtkWindow*> orphaned;
  for (const Dialog& dialog : dialogs_) {
    if (dialog.of_page) orphaned.push_back(dialog.window);
  }
  for (GtkWindow* dialog : orphaned) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

// On the main thread it runs op at once, or reports a closed window. From any other thread it only
// queues op and succeeds once queued; if the window closes first, op is skipped without an error.
Status ViewWindow::operate(std::function<void(ViewWindow&)> op) {
  if (app_.main_thread().is_current()) {
    if (!alive()) return unexpected(std::string(kWindowClosed));
    op(*this);
    return {};
  }
  std::weak_ptr<ViewWindow> weak = weak_from_this();
  // The job captures a weak pointer, so a queued operation does not keep the window alive.
  if (!app_.main_thread().post([weak, op = std::move(op)] {
        if (auto self = weak.lock(); self && self->alive()) op(*self);
      })) {
    return unexpected(std::string(kLoopEnded));
  }
  return {};
}

template <class T>
Expected<T> ViewWindow::ask(std::function<Expected<T>(ViewWindow&)> fn) {
  std::weak_ptr<ViewWindow> weak = weak_from_this();
  return app_.main_thread().query<T>([weak, fn = std::move(fn)]() -> Expected<T> {
    auto self = weak.lock();
    if (!self || !self->alive()) return unexpected(std::string(kWindowClosed));
    return fn(*self);
  });
}

// Before the window exists the scale is 1.
int ViewWindow::scale() const { return window_ ? scale_of(GTK_WIDGET(window_)) : 1; }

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
  // Emits delete-event on the spot and destroys the window unless a handler returns TRUE.
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  if (GdkWindow* surface = gtk_widget_get_window(widget))
    event->any.window = GDK_WINDOW(g_object_ref(surface));
  event->any.send_event = TRUE;
  gboolean kept = FALSE;
  // The extra reference keeps the widget valid even when a handler destroys it during the
  // emission.
  g_object_ref(widget);
  g_signal_emit_by_name(widget, "delete-event", event, &kept);
  // Destroys only if no handler kept the window and window_ still points at this widget; a handler
  // may have changed window_.
  if (!kept && window_ == GTK_WINDOW(widget)) gtk_widget_destroy(widget);
  g_object_unref(widget);
  gdk_event_free(event);
}

Status ViewWindow::navigate(const url::Url& url) {
  // href is copied into the lambda, so the caller's url need not outlive a queued job.
  return operate(
      [href = url.href()](ViewWindow& w) { webkit_web_view_load_uri(w.view_.get(), href.c_str()); });
}

Status ViewWindow::eval(std::string script) {
  return operate([script = std::move(script)](ViewWindow& w) {
    // The length is passed explicitly. No cancellable and no callback are given, so the result and
    // any script error are not collected.
    webkit_web_view_evaluate_javascript(w.view_.get(), script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

Status ViewWindow::eval_in_world(std::string script, std::string world) {
  return operate([script = std::move(script), world = std::move(world)](ViewWindow& w) {
    // The script runs in the named script world instead of the page's main world.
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
  // Minimized, maximized and fullscreen are read from cached fields, not queried from GTK.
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

Expected<double> ViewWindow::scale_factor() {
  return ask<double>([](ViewWindow& w) -> Expected<double> { return double(w.scale()); });
}

Expected<PhysicalPosition> ViewWindow::outer_position() {
  return ask<PhysicalPosition>(
      [](ViewWindow& w) -> Expected<PhysicalPosition> { return w.current_position(); });
}

Expected<PhysicalPosition> ViewWindow::inner_position() {
  return ask<PhysicalPosition>([](ViewWindow& w) -> Expected<PhysicalPosition> {
    PhysicalPosition outer = w.current_position();
    GtkAllocation view{};
    gtk_widget_get_allocation(GTK_WIDGET(w.view_.get()), &view);
    // Adds the view's offset inside the window, such as the menu bar's height, in logical pixels
    // times the scale. For example, outer (100, 200) with the view at y 30 and scale 2 gives (100,
    // 260).
    return PhysicalPosition{outer.x + view.x * w.scale(), outer.y + view.y * w.scale()};
  });
}

Expected<PhysicalSize> ViewWindow::inner_size() {
  return ask<PhysicalSize>([](ViewWindow& w) -> Expected<PhysicalSize> { return w.current_inner_size(); });
}

Expected<PhysicalSize> ViewWindow::outer_size() {
  return ask<PhysicalSize>([](ViewWindow& w) -> Expected<PhysicalSize> {
    int width = 0, height = 0;
    gtk_window_get_size(w.window_, &width, &height);
    // gtk_window_get_size gives logical pixels, and multiplying by the scale makes them physical.
    return PhysicalSize{std::uint32_t(width * w.scale()), std::uint32_t(height * w.scale())};
  });
}

Expected<std::string> ViewWindow::title() {
  return ask<std::string>([](ViewWindow& w) -> Expected<std::string> {
    const char* text = gtk_window_get_title(w.window_);
    return std::string(text ? text : "");
  });
}

PhysicalPosition ViewWindow::current_position() const {
  int x = 0, y = 0;
  // Before the first map GTK has no real position, so the intended place is used, or else the
  // estimated centred place.
  if (mapped_once_) {
    gtk_window_get_position(window_, &x, &y);
  } else {
    std::tie(x, y) = intended_position_.value_or(centred_position());
  }
  return {x * scale(), y * scale()};
}

// The place GTK gives a centred window: the middle of the primary monitor's work area.
std::pair<int, int> ViewWindow::centred_position() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {0, 0};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
}

// Before the window was ever on screen its view has no allocation yet: the size it will get.
PhysicalSize ViewWindow::current_inner_size() const {
  // For example, default_inner_ of 800x600 at scale 2 gives 1600x1200.
  if (!mapped_once_) {
    return {std::uint32_t(std::lround(default_inner_.width * scale())),
            std::uint32_t(std::lround(default_inner_.height * scale()))};
  }
  GtkAllocation view{};
  gtk_widget_get_allocation(GTK_WIDGET(view_.get()), &view);
  return {std::uint32_t(view.width * scale()), std::uint32_t(view.height * scale())};
}

// Before the first map it returns the remembered record unchanged, which may be none.
std::optional<common::WindowGeometry> ViewWindow::geometry_to_save() const {
  if (!window_ || !mapped_once_) return normal_;
  common::WindowGeometry record = normal_.value_or(common::WindowGeometry{});
  // While the window is maximized, fullscreen or minimized, the saved size and place stay the last
  // normal ones, so a restored window comes back unmaximized there. The flags and the decoration
  // are always current.
  if (!maximized_ && !fullscreen_ && !minimized_) {
    const auto size = current_inner_size();
    const auto position = current_position();
    record.width = size.width;
    record.height = size.height;
    record.x = position.x;
    record.y = position.y;
  }
  record.maximized = maximized_;
  record.fullscreen = fullscreen_;
  record.decorated = gtk_window_get_decorated(window_);
  return record;
}

void ViewWindow::toggle_fullscreen() {
  // The choice rests on the cached fullscreen_ flag, not on a GTK query.
  if (fullscreen_) {
    gtk_window_unfullscreen(window_);
  } else {
    gtk_window_fullscreen(window_);
  }
}

void ViewWindow::toggle_maximized() {
  if (maximized_) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void ViewWindow::iconify() { gtk_window_iconify(window_); }

// The inverse of geometry_to_save: physical values are divided by the scale and the menu bar
// height is added back. Maximize and fullscreen come after the resize, so the size given is the
// one to return to.
void ViewWindow::apply_geometry(const common::WindowGeometry& record) {
  const int s = scale();
  gtk_window_resize(window_, int(record.width) / s, int(record.height) / s + menu_bar_height());
  gtk_window_move(window_, record.x / s, record.y / s);
  gtk_window_set_decorated(window_, record.decorated);
  if (record.maximized) {
    gtk_window_maximize(window_);
  } else {
    gtk_window_unmaximize(window_);
  }
  if (record.fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
}

// Registration goes through operate, so from another thread it takes effect later. A closed window
// drops the listener, and the status is discarded.
void ViewWindow::on_window_event(WindowEventListener listener) {
  (void)operate([listener = std::move(listener)](ViewWindow& w) { w.listeners_.push_back(listener); });
}

// Unlike the other setters, it refuses other threads instead of queuing, so the handler is in
// place as soon as it returns.
Status ViewWindow::set_script_dialog_handler(ScriptDialogHandler handler) {
  if (!app_.main_thread().is_current())
    return unexpected(std::string("script dialogs are set on the main thread"));
  if (!alive()) return unexpected(std::string(kWindowClosed));
  script_dialog_handler_ = std::move(handler);
  return {};
}

// Each listener's exception is caught and logged, so one failing listener does not stop the ones
// after it.
void ViewWindow::emit(WindowEventKind kind, std::shared_ptr<bool> close_prevented) {
  const WindowEvent event(kind, std::move(close_prevented));
  // A copy: a listener may add another listener while it runs.
  auto listeners = listeners_;
  for (const auto& listener : listeners) {
    try {
      listener(event);
    } catch (...) {
      std::fprintf(stderr, "a window-event listener failed\n");
    }
  }
}

}  // namespace lurdek::shell::gtk

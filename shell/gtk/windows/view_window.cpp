// Building a web-view window: its view, menu bar and first place; presenting it with its dialogs.
#include "windows/view_window.hpp"

#include <cmath>
#include <cstdio>

#include "desktop/activation.hpp"
#include "dialogs/alert.hpp"
#include "lurdek/shell/common/start_trace.hpp"
#include "windows/window_menu_bar.hpp"
#include "windows/window_signals.hpp"

namespace lurdek::shell::gtk {
namespace {

// Under this key the view widget carries a raw pointer to its ViewWindow. from_web_view reads it
// back, and disconnect_from_gtk clears it.
constexpr const char* kViewWindowKey = "lurdek-view-window";

GRef<WebKitSettings> make_settings() {
  auto settings = adopt_ref(webkit_settings_new());
  // No developer tools, and file URLs get no more access than the web's defaults.
  g_object_set(settings.get(), "enable-developer-extras", FALSE, "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE, "javascript-can-access-clipboard", FALSE,
               nullptr);
  return settings;
}

}  // namespace

ViewWindow::ViewWindow(WindowHost& host, std::string label) : host_(host), label_(std::move(label)) {}

ViewWindow::~ViewWindow() { disconnect_from_gtk(); }

// Every handler connected with this object as data is removed from the view, its content manager,
// the window and each tracked dialog, and the view's back-pointer is cleared. After that, no later
// signal or lookup reaches a destroyed ViewWindow.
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

// This is the menu bar's natural height, or 0 without a menu. create adds it to the default height
// so the view keeps the inner size: 500x400 with a 30-pixel bar gives a 500x430 window.
int ViewWindow::menu_bar_height() const {
  int height = 0;
  if (menu_bar_) gtk_widget_get_preferred_height(menu_bar_, nullptr, &height);
  return height;
}

ViewWindow* ViewWindow::from_web_view(WebKitWebView* view) {
  return view ? static_cast<ViewWindow*>(g_object_get_data(G_OBJECT(view), kViewWindowKey)) : nullptr;
}

// The order is: view, window and handlers, then the load, then layout, geometry and, for views
// without an opener, presenting.
Expected<std::shared_ptr<ViewWindow>> ViewWindow::create(WindowHost& host, WindowBuilder builder) {
  std::shared_ptr<ViewWindow> self(new ViewWindow(host, builder.label));

  WebKitWebView* opener = nullptr;
  if (builder.related_view) {
    // An opener that is not this shell's GtkRelatedView, or that has no live view, fails creation
    // before any widget exists.
    auto* related = dynamic_cast<GtkRelatedView*>(builder.related_view.get());
    if (!related || !related->view())
      return unexpected(std::string("the opener is not a web view of this shell"));
    opener = related->view();
  }
  auto content = host.make_content_manager();
  auto settings = make_settings();
  // A related view shares its opener's web context and web process, so no web-context is passed;
  // otherwise the host's context is used.
  GtkWidget* view_widget =
      opener ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager",
                                       content.get(), "settings", settings.get(), nullptr))
             : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context(),
                                       "user-content-manager", content.get(), "settings", settings.get(),
                                       nullptr));
  // sink_ref takes the widget's floating reference, so view_ owns the view independently of its
  // place in the box.
  self->view_ = sink_ref(WEBKIT_WEB_VIEW(view_widget));
  common::trace_start_phase("web view created " + self->label_);
  self->related_opener_ = opener;
  g_object_set_data(G_OBJECT(view_widget), kViewWindowKey, self.get());

  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = self->window_;
  gtk_window_set_title(window, builder.title.c_str());
  // Each window has its own group, which attach_dialog also joins, so a modal dialog blocks only
  // this window.
  self->group_ = adopt_ref(gtk_window_group_new());
  gtk_window_group_add_window(self->group_.get(), window);

  self->on_page_load_ = std::move(builder.on_page_load);
  self->on_navigation_ = std::move(builder.on_navigation);
  self->on_new_window_ = std::move(builder.on_new_window);
  self->on_download_ = std::move(builder.on_download);
  // The handlers are connected before the load starts, so the first navigation and page-load
  // events are not missed.
  connect_window_signals(*self);
  host.connect_content(*self, content.get());

  // The load first, with every handler in place: the engine starts its processes while the window is
  // built around the view.
  if (opener) {
    // WebKit loads the request into the related view itself and says when it may be shown.
    self->show_when_ready_ = builder.visible;
    self->focus_when_ready_ = builder.focused;
  } else {
    // own_navigation_ lets frame_of count this first load as the page's own.
    self->own_navigation_ = builder.url.href();
    webkit_web_view_load_uri(self->view_.get(), builder.url.href().c_str());
    common::trace_start_phase("load requested " + self->label_);
    host.window_load_started();
  }

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accelerators);
  // The window keeps its own reference to the accelerator group, so the local one is dropped.
  g_object_unref(accelerators);
  if (host.menu()) {
    self->menu_bar_ = build_menu_bar(*host.menu(), *self, accelerators);
    gtk_box_pack_start(GTK_BOX(box), self->menu_bar_, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(box), view_widget, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(box);

  // Size and place: the remembered geometry wins over the builder's; visibility stays the builder's.
  const int scale = scale_of(GTK_WIDGET(window));
  // Sizes here are logical. The remembered geometry is divided by the scale: 1000x800 at scale 2
  // becomes 500x400.
  if (builder.inner_size) self->default_inner_ = *builder.inner_size;
  // The host is given a callback that applies a record's decorated flag to the window and returns
  // the decorations for that state.
  auto remembered = host.remembered_geometry(self->label_, [&self](const common::WindowGeometry& record) {
    gtk_window_set_decorated(self->window_, record.decorated);
    return self->decorations(record.decorated);
  });
  if (remembered) {
    self->default_inner_ = {double(remembered->width) / scale, double(remembered->height) / scale};
    self->normal_ = *remembered;
  }
  gtk_window_set_default_size(window, int(std::lround(self->default_inner_.width)),
                              int(std::lround(self->default_inner_.height)) + self->menu_bar_height());
  if (builder.min_inner_size) {
    gtk_widget_set_size_request(view_widget, int(std::lround(builder.min_inner_size->width)),
                                int(std::lround(builder.min_inner_size->height)));
  }
  // Where the compositor places windows, moves are skipped and no intended position is kept, but
  // the window still counts as having had a position.
  const bool placed_by_compositor = compositor_places(GTK_WIDGET(window));
  if (remembered) {
    if (!placed_by_compositor) {
      gtk_window_move(window, remembered->x / scale, remembered->y / scale);
      self->intended_position_ = {remembered->x / scale, remembered->y / scale};
    }
    gtk_window_set_decorated(window, remembered->decorated);
    if (remembered->maximized) gtk_window_maximize(window);
    if (remembered->fullscreen) gtk_window_fullscreen(window);
    self->builder_had_position_ = true;
  } else if (builder.position && !builder.center) {
    if (!placed_by_compositor) {
      gtk_window_move(window, int(std::lround(builder.position->x)), int(std::lround(builder.position->y)));
      self->intended_position_ = {int(std::lround(builder.position->x)),
                                  int(std::lround(builder.position->y))};
    }
    self->builder_had_position_ = true;
  } else {
    // Without a position the window is centred on the screen.
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  // A related view waits for WebKit to say it may be shown, using show_when_ready_, so only
  // windows without an opener are presented here.
  if (!opener && builder.visible) self->present(builder.focused);
  return self;
}

void ViewWindow::present(bool focused) {
  // Focus-on-map is turned off for this one show and then restored, so later presents focus
  // normally.
  if (!focused) {
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_set_focus_on_map(window_, TRUE);
    return;
  }
  // The token that came with the request to come to front (a second start's, the tray host's).
  present_window(window_, host_.take_activation());
  gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
  // Brought to front, the window must not cover its own open question.
  present_dialogs();
}

void ViewWindow::present_dialogs() {
  for (const Dialog& dialog : dialogs_) present_alert_dialog(dialog.window);
}

// The dialog is modal, transient and destroyed with the window, and is tracked in dialogs_ until
// its destroy signal arrives. of_page marks the dialogs whose page is waiting, which are cancelled
// if its web process ends.
void ViewWindow::attach_dialog(GtkWindow* dialog, bool of_page) {
  gtk_window_set_transient_for(dialog, window_);
  gtk_window_set_destroy_with_parent(dialog, TRUE);
  gtk_window_set_modal(dialog, TRUE);
  gtk_window_set_position(dialog, GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_group_add_window(group_.get(), dialog);
  dialogs_.push_back({dialog, of_page});
  // The unary plus turns the capture-less lambda into a plain function pointer for G_CALLBACK.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                     static_cast<ViewWindow*>(data)->handle_dialog_destroyed(GTK_WINDOW(widget));
                   }),
                   this);
  // A window not on screen (hidden, or never shown under --autostart) shows its dialog with itself.
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) present_alert_dialog(dialog);
}

void ViewWindow::handle_dialog_destroyed(GtkWindow* dialog) {
  std::erase_if(dialogs_, [dialog](const Dialog& d) { return d.window == dialog; });
}

// Dialogs that handle_hidden hid along with the window come back when it is shown again.
void ViewWindow::handle_shown() {
  for (const Dialog& dialog : dialogs_) {
    if (!gtk_widget_get_visible(GTK_WIDGET(dialog.window))) present_alert_dialog(dialog.window);
  }
}

void ViewWindow::handle_hidden() {
  for (const Dialog& dialog : dialogs_) gtk_widget_hide(GTK_WIDGET(dialog.window));
}

void ViewWindow::handle_web_process_terminated() {
  // The page that asked is gone: nobody waits for the answer any more.
  std::vector<GtkWindow*> orphaned;
  // The dialogs are gathered first, so that a response destroying its dialog, which erases it from
  // dialogs_, does not change the list being walked.
  for (const Dialog& dialog : dialogs_) {
    if (dialog.of_page) orphaned.push_back(dialog.window);
  }
  for (GtkWindow* dialog : orphaned) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

void ViewWindow::on_window_event(WindowEventListener listener) {
  (void)operate([listener = std::move(listener)](ViewWindow& w) { w.listeners_.push_back(listener); });
}

// A call off the main thread, or on a closed window, returns an error and leaves the previous
// handler in place.
Status ViewWindow::set_script_dialog_handler(ScriptDialogHandler handler) {
  if (!host_.main_thread().is_current())
    return unexpected(std::string("script dialogs are set on the main thread"));
  if (!alive()) return unexpected(std::string(kWindowClosed));
  script_dialog_handler_ = std::move(handler);
  return {};
}

void ViewWindow::emit(WindowEventKind kind, std::shared_ptr<bool> close_prevented) {
  const WindowEvent event(kind, std::move(close_prevented));
  // A copy: a listener may add another listener while it runs.
  auto listeners = listeners_;
  for (const auto& listener : listeners) {
    // Each listener is guarded on its own, so one that throws does not stop the rest.
    // close_prevented is shared, so a listener can set it.
    try {
      listener(event);
    } catch (...) {
      std::fprintf(stderr, "a window-event listener failed\n");
    }
  }
}

}  // namespace lurdek::shell::gtk

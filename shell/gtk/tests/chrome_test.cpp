// Around the page: the application menu in each window, native alerts, and the run loop's events from
// start to end.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>

#include "gui_harness.hpp"
#include "lurdek/shell/gtk/backend.hpp"
#include "support/glib_ptr.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

// The menu item with the label anywhere below the widget.
GtkMenuItem* find_item(GtkWidget* widget, const std::string& label) {
  // Depth-first search. A menu item matches on its label, or else its submenu is searched. A
  // submenu is attached to its item rather than being its child, so the container walk below would
  // not reach it. Children are searched in order and the search stops at the first hit.
  if (GTK_IS_MENU_ITEM(widget)) {
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
    if (text && label == text) return GTK_MENU_ITEM(widget);
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      if (auto* found = find_item(submenu, label)) return found;
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkMenuItem* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) found = find_item(GTK_WIDGET(l->data), label);
    // Only the list from gtk_container_get_children is freed. Its widgets still belong to their
    // parent.
    g_list_free(children);
    return found;
  }
  return nullptr;
}

// Returns the last visible dialog in GTK's toplevel list, or nullptr when none is shown. It is
// called right after an alert is opened.
GtkDialog* find_dialog() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  for (GList* l = toplevels; l; l = l->next) {
    if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      found = GTK_DIALOG(l->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

// Depth-first, like find_item: returns the first GtkEntry under the widget, or nullptr.
GtkEntry* find_entry(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return GTK_ENTRY(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkEntry* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = find_entry(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

// One item is the program's own and has an accelerator. The others are predefined and act on the
// window they sit in.
Menu test_menu() {
  return Menu{{
      MenuEntry::submenu("Lurdek AI",
                         {MenuEntry::predefined_item(PredefinedItem::Hide, "Lurdek AI ausblenden"),
                          MenuEntry::predefined_item(PredefinedItem::ShowAll, "Alle einblenden")}),
      MenuEntry::submenu("Darstellung", {MenuEntry::item("neu-laden", "Neu laden", "CmdOrCtrl+R")}),
      MenuEntry::submenu("Fenster",
                         {MenuEntry::predefined_item(PredefinedItem::CloseWindow, "Fenster schließen")}),
  }};
}

TEST(Chrome, MenusAndAlertsActOnTheirWindow) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  auto backend = make_gtk_backend();
  std::vector<std::string> menu_events;
  std::vector<std::string> seen;
  std::vector<int> window_events;

  Builder builder(*backend);
  builder.menu([](AppHandle&) -> Expected<Menu> { return test_menu(); })
      .on_menu_event([&](AppHandle& app, std::string_view id) {
        menu_events.emplace_back(id);
        seen.push_back(std::string("on main: ") + (app.on_main_thread() ? "yes" : "no"));
      })
      .setup([&](AppHandle& app) -> Status {
        auto built =
            app.build_window(main_window("lurdek://localhost/index.html", [](const nlohmann::json&) {}));
        if (!built) return unexpected(built.error());
        auto window = *built;
        // Preventing the close lets the Close Window item raise CloseRequested while the window
        // stays open, which the "alive: yes" entry later confirms.
        window->on_window_event([&, window](const WindowEvent& event) {
          window_events.push_back(int(event.kind()));
          if (event.kind() == WindowEventKind::CloseRequested) event.prevent_close();
        });
        // The GTK backend's window is cast to ViewWindow to reach its GtkWindow, which find_item
        // then searches for menu items.
        GtkWidget* top = GTK_WIDGET(dynamic_cast<ViewWindow*>(window.get())->gtk_window());

        // The application menu: own items to the handler, predefined ones act on this window.
        gtk_menu_item_activate(find_item(top, "Neu laden"));
        gtk_menu_item_activate(find_item(top, "Lurdek AI ausblenden"));
        seen.push_back(std::string("after hide visible: ") + (*window->is_visible() ? "yes" : "no"));
        gtk_menu_item_activate(find_item(top, "Alle einblenden"));
        seen.push_back(std::string("after show all visible: ") + (*window->is_visible() ? "yes" : "no"));
        gtk_menu_item_activate(find_item(top, "Fenster schließen"));
        seen.push_back(std::string("after close request alive: ") +
                       (app.webview_window("main") ? "yes" : "no"));

        // An alert with a text field, transient for the window; Escape answers the second button.
        AlertSpec alert{"Frage", "Mehr Text", {"OK", "Abbrechen"}, std::string("vorgabe"), 320};
        // This callback runs once the first alert is answered. It opens a second alert with no
        // parent window and checks that it is modal without a transient parent. It then answers
        // that alert with activate_default, which gives button 0. The second answer schedules
        // exit(7) 300 ms later.
        app.show_alert(window.get(), alert, [&, &app = app](AlertResponse response) {
          seen.push_back("escape: " + std::to_string(response.button) + " " + response.text);
          app.show_alert(nullptr, AlertSpec{"Nur OK", "", {"OK"}, std::nullopt, 320},
                         [&](AlertResponse second) {
                           seen.push_back("return: " + std::to_string(second.button));
                           // The close request of the menu item arrives from the loop: leave it a moment.
                           g_timeout_add(
                               300,
                               [](gpointer data) -> gboolean {
                                 static_cast<AppHandle*>(data)->exit(7);
                                 return G_SOURCE_REMOVE;
                               },
                               &app);
                         });
          GtkDialog* dialog = find_dialog();
          seen.push_back(
              std::string("application-modal: ") +
              (gtk_window_get_modal(GTK_WINDOW(dialog)) && !gtk_window_get_transient_for(GTK_WINDOW(dialog))
                   ? "yes"
                   : "no"));
          gtk_window_activate_default(GTK_WINDOW(dialog));
        });
        // show_alert has returned with the dialog already visible. The test checks the dialog's
        // parent, the entry's width and focus, then types into the entry. It answers with a delete
        // event, the Escape path, which should reach the callback as button 1 with the typed text.
        GtkDialog* dialog = find_dialog();
        GtkEntry* entry = find_entry(GTK_WIDGET(dialog));
        int width = 0;
        gtk_widget_get_size_request(GTK_WIDGET(entry), &width, nullptr);
        seen.push_back(
            std::string("transient: ") +
            (gtk_window_get_transient_for(GTK_WINDOW(dialog)) == GTK_WINDOW(top) ? "yes" : "no") +
            ", width " + std::to_string(width) + ", focus " +
            (gtk_window_get_focus(GTK_WINDOW(dialog)) == GTK_WIDGET(entry) ? "entry" : "elsewhere"));
        gtk_entry_set_text(entry, "getippt");
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        return {};
      });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  std::vector<std::string> run_events;
  const int status = (*app)->run([&](AppHandle&, const RunEvent& event) {
    run_events.push_back(std::to_string(int(event.kind)) + ":" + std::to_string(event.exit_code));
  });

  // The status is the code given to exit from the second alert's timer.
  EXPECT_EQ(status, 7);
  EXPECT_EQ(menu_events, (std::vector<std::string>{"neu-laden"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"on main: yes", "after hide visible: no",
                                            "after show all visible: yes", "after close request alive: yes",
                                            "transient: yes, width 320, focus entry", "escape: 1 getippt",
                                            "application-modal: yes", "return: 0"}));
  EXPECT_NE(std::find(window_events.begin(), window_events.end(), int(WindowEventKind::CloseRequested)),
            window_events.end())
      << ::testing::PrintToString(window_events);
  // Ready, then the request to exit with its code, then Exit.
  EXPECT_EQ(run_events, (std::vector<std::string>{"0:0", "2:7", "3:7"}));
}

// What the item's accelerator label shows: its visible window accelerator.
std::string shown_key(GtkMenuItem* item) {
  // Walks the item's accelerator closures. For each one it looks up the key in the closure's group
  // that is bound to that same closure, and takes the first key marked visible. It returns "" when
  // no visible key is bound, as for About and Minimize, and "no item" when the label was not
  // found.
  if (!item) return "no item";
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
  GList* closures = gtk_widget_list_accel_closures(GTK_WIDGET(item));
  for (GList* l = closures; l && key == 0; l = l->next) {
    auto* closure = static_cast<GClosure*>(l->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    const GtkAccelKey* found = gtk_accel_group_find(
        group, [](GtkAccelKey*, GClosure* c, gpointer data) -> gboolean { return c == data; }, closure);
    if (found && (found->accel_flags & GTK_ACCEL_VISIBLE)) {
      key = found->accel_key;
      modifiers = found->accel_mods;
    }
  }
  g_list_free(closures);
  if (key == 0) return "";
  // gtk_accelerator_get_label returns an allocated string. The return statement copies it into a
  // std::string while the holder still owns it.
  GUniquePtr<char> text(gtk_accelerator_get_label(key, modifiers));
  return text.get();
}

// A key pressed and released on the window, as the X server would deliver it.
void press_key(GtkWidget* top, guint keyval, GdkModifierType modifiers) {
  // Builds a press and a release by hand. The hardware keycode and group come from the first
  // keymap entry for the keyval, or 0 when there is none, and the keyboard is the default seat's.
  // The window gets its own reference because gdk_event_free drops one. gtk_main_do_event handles
  // each event before returning.
  GdkWindow* window = gtk_widget_get_window(top);
  GdkDisplay* display = gdk_window_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = count > 0 ? guint16(keys[0].keycode) : 0;
    event->key.group = count > 0 ? guint8(keys[0].group) : 0;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  // Frees the entries array filled by gdk_keymap_get_entries_for_keyval; it may be nullptr when
  // count is 0.
  g_free(keys);
}

// The JSON text of a page expression, waiting in a nested loop for the web process.
std::string page_value(WebKitWebView* view, const std::string& expression) {
  // The expression is wrapped in an arrow function and stringified, so a call such as
  // setSelectionRange works too. A nested main loop runs until the callback quits it, which keeps
  // the stack-held Wait alive throughout. A failed evaluation returns "error: " with the message.
  struct Wait {
    GMainLoop* loop;
    std::string result;
  } wait{g_main_loop_new(nullptr, FALSE), {}};
  const std::string script = "JSON.stringify((() => (" + expression + "))())";
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& w = *static_cast<Wait*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          GUniquePtr<char> text(jsc_value_to_string(value));
          w.result = text.get();
          g_object_unref(value);
        } else {
          w.result = std::string("error: ") + error->message;
          g_error_free(error);
        }
        g_main_loop_quit(w.loop);
      },
      &wait);
  g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  return wait.result;
}

// Runs the loop until `done` holds, at most two seconds.
void wait_until(const std::function<bool()>& done) {
  // At most 100 rounds of 20 ms nested loops, about two seconds. done is checked before each
  // round, so the function returns at once when it already holds. Each round also lets the page's
  // events and GTK's timers run.
  for (int i = 0; i < 100 && !done(); ++i) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(
        20,
        [](gpointer l) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  }
}

// The expression's value once it equals `expected` (or after two seconds, whatever it is then).
std::string page_value_once(WebKitWebView* view, const std::string& expression, const std::string& expected) {
  std::string value;
  // value is assigned inside the predicate, so the last read is returned even when it never
  // matched.
  wait_until([&] { return (value = page_value(view, expression)) == expected; });
  return value;
}

// Mixes items with their standard keys, such as Undo and Copy, and items that have none, such as
// About and Minimize.
Menu standard_menu() {
  using P = PredefinedItem;
  return Menu{{
      MenuEntry::submenu("Lurdek AI", {MenuEntry::predefined_item(P::About, "Über Lurdek AI"),
                                       MenuEntry::predefined_item(P::Quit, "Lurdek AI beenden")}),
      MenuEntry::submenu("Bearbeiten", {MenuEntry::predefined_item(P::Undo, "Widerrufen"),
                                        MenuEntry::predefined_item(P::Redo, "Wiederholen"),
                                        MenuEntry::predefined_item(P::Cut, "Ausschneiden"),
                                        MenuEntry::predefined_item(P::Copy, "Kopieren"),
                                        MenuEntry::predefined_item(P::Paste, "Einsetzen"),
                                        MenuEntry::predefined_item(P::SelectAll, "Alles auswählen")}),
      MenuEntry::submenu("Darstellung", {MenuEntry::item("neu-laden", "Neu laden", "CmdOrCtrl+R"),
                                         MenuEntry::predefined_item(P::Fullscreen, "Vollbild")}),
      MenuEntry::submenu("Fenster", {MenuEntry::predefined_item(P::Minimize, "Im Dock ablegen"),
                                     MenuEntry::predefined_item(P::CloseWindow, "Fenster schließen")}),
  }};
}

// The keydown listener records only keys pressed with Ctrl that reach the page. The field gets
// focus with the caret after the five letters of "Hallo", and ready is reported through the same
// URL path that report uses.
constexpr const char* kFieldScript = R"JS(
window.keys = [];
document.addEventListener('keydown', function (e) { if (e.ctrlKey) window.keys.push(e.key); });
window.addEventListener('load', function () {
  const field = document.getElementById('feld');
  field.focus();
  field.setSelectionRange(5, 5);
  location.href = 'http://report.test/' + encodeURIComponent(JSON.stringify({ready: true}));
});
)JS";

TEST(Chrome, MenuKeysShowBesideTheItemsAndLeaveTextFieldsTheirOwnKeys) {
  start_watchdog(60);
  TestAssets assets({{"/index.html",
                      "<!doctype html><input id=\"feld\" value=\"Hallo\"><script "
                      "src=\"keys.js\"></script>"},
                     {"/keys.js", kFieldScript}});
  auto backend = make_gtk_backend();
  std::vector<std::string> seen;
  std::vector<std::string> menu_events;
  std::vector<int> window_events;
  ViewWindow* view_window = nullptr;
  // steps is declared before setup so the timer can hold its address. It is assigned below, before
  // run, so it is set by the time the timer fires.
  std::function<void()> steps;

  Builder builder(*backend);
  builder.menu([](AppHandle&) -> Expected<Menu> { return standard_menu(); })
      .on_menu_event([&](AppHandle&, std::string_view id) { menu_events.emplace_back(id); })
      .setup([&](AppHandle& app) -> Status {
        auto built =
            app.build_window(main_window("lurdek://localhost/index.html", [&](const nlohmann::json&) {
              // Out of the navigation callback first: the steps wait on the page in nested loops.
              g_timeout_add(
                  50,
                  [](gpointer data) -> gboolean {
                    (*static_cast<std::function<void()>*>(data))();
                    return G_SOURCE_REMOVE;
                  },
                  &steps);
            }));
        if (!built) return unexpected(built.error());
        auto window = *built;
        view_window = dynamic_cast<ViewWindow*>(window.get());
        window->on_window_event([&](const WindowEvent& event) {
          window_events.push_back(int(event.kind()));
          if (event.kind() == WindowEventKind::CloseRequested) event.prevent_close();
        });
        return {};
      });
  steps = [&] {
    GtkWidget* top = GTK_WIDGET(view_window->gtk_window());
    WebKitWebView* view = view_window->web_view();
    // Presents the window and focuses the web view, so the keys synthesized below reach the
    // focused field.
    gtk_window_present(GTK_WINDOW(top));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    for (const char* label :
         {"Lurdek AI beenden", "Fenster schließen", "Vollbild", "Neu laden", "Widerrufen", "Wiederholen",
          "Ausschneiden", "Kopieren", "Einsetzen", "Alles auswählen", "Über Lurdek AI", "Im Dock ablegen"}) {
      seen.push_back(std::string(label) + " " + shown_key(find_item(top, label)));
    }
    // The page's own keys: select all, copy, and paste behind the text.
    press_key(top, GDK_KEY_a, GDK_CONTROL_MASK);
    // Ctrl+A selects the whole field, from 0 to 5.
    seen.push_back("selection " + page_value_once(view, "[feld.selectionStart, feld.selectionEnd]", "[0,5]"));
    press_key(top, GDK_KEY_c, GDK_CONTROL_MASK);
    std::string copied;
    // The clipboard is polled until it reads "Hallo" or two seconds pass.
    wait_until([&] {
      GUniquePtr<char> text(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
      copied = text ? text.get() : "";
      return copied == "Hallo";
    });
    seen.push_back("clipboard " + copied);
    (void)page_value(view, "feld.setSelectionRange(5, 5)");
    press_key(top, GDK_KEY_v, GDK_CONTROL_MASK);
    seen.push_back("value " + page_value_once(view, "feld.value", "\"HalloHallo\""));
    // WebKit leaves undo to the program: the page passes the key on, and the menu's item undoes.
    press_key(top, GDK_KEY_z, GDK_CONTROL_MASK);
    seen.push_back("undone " + page_value_once(view, "feld.value", "\"Hallo\""));
    // Ctrl+W goes to the Close Window item, whose close the window handler prevents. The test
    // waits until CloseRequested has been recorded.
    press_key(top, GDK_KEY_w, GDK_CONTROL_MASK);
    const auto close_requested = [&] {
      return std::find(window_events.begin(), window_events.end(), int(WindowEventKind::CloseRequested)) !=
             window_events.end();
    };
    wait_until(close_requested);
    seen.push_back(std::string("close requested: ") + (close_requested() ? "yes" : "no"));
    // The page saw its edit keys itself; the menu's own keys never reached it.
    seen.push_back("page keys " + page_value(view, "window.keys"));
    // Ctrl+Q goes to the Quit item, which ends run with 0. This lambda returns and the nested
    // loops unwind.
    press_key(top, GDK_KEY_q, GDK_CONTROL_MASK);
  };
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  std::vector<std::string> run_events;
  const int status = (*app)->run([&](AppHandle&, const RunEvent& event) {
    run_events.push_back(std::to_string(int(event.kind)) + ":" + std::to_string(event.exit_code));
  });

  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                "Lurdek AI beenden Ctrl+Q", "Fenster schließen Ctrl+W", "Vollbild F11", "Neu laden Ctrl+R",
                "Widerrufen Ctrl+Z", "Wiederholen Shift+Ctrl+Z", "Ausschneiden Ctrl+X", "Kopieren Ctrl+C",
                "Einsetzen Ctrl+V", "Alles auswählen Ctrl+A", "Über Lurdek AI ", "Im Dock ablegen ",
                "selection [0,5]", "clipboard Hallo", "value \"HalloHallo\"", "undone \"Hallo\"",
                "close requested: yes", "page keys [\"a\",\"c\",\"v\",\"z\"]"}));
  // Ctrl+Q ended the loop with 0.
  EXPECT_TRUE(menu_events.empty()) << ::testing::PrintToString(menu_events);
  EXPECT_EQ(run_events, (std::vector<std::string>{"0:0", "2:0", "3:0"}));
}

// When setup returns an error, run returns 101 and reports no run event at all, not even Ready. It
// writes "Failed to setup app: " and the error to stderr, which is captured here.
TEST(Run, AFailedSetupStepEndsWith101BeforeReady) {
  start_watchdog(30);
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  auto backend = make_gtk_backend();
  Builder builder(*backend);
  builder.setup([](AppHandle&) -> Status { return unexpected(std::string("kein Fenster")); });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  std::vector<int> events;
  ::testing::internal::CaptureStderr();
  const int status =
      (*app)->run([&](AppHandle&, const RunEvent& event) { events.push_back(int(event.kind)); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  EXPECT_TRUE(events.empty());
  EXPECT_NE(err.find("Failed to setup app: kein Fenster\n"), std::string::npos) << err;
}

// On Ready a worker is spawned, and from it the title, size and visibility are read back. The test
// expects the worker's is_visible after a posted, unawaited hide already to read hidden, so that
// query answers only after the earlier operation has run.
TEST(Run, WindowQueriesFromAWorkerWaitForTheMainThread) {
  start_watchdog(30);
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  auto backend = make_gtk_backend();
  std::string answers;
  Builder builder(*backend);
  builder.setup([&](AppHandle& app) -> Status {
    WindowBuilder window = main_window("lurdek://localhost/index.html", [](const nlohmann::json&) {});
    window.title = "Titel";
    window.inner_size = LogicalSize{640, 480};
    auto built = app.build_window(std::move(window));
    if (!built) return unexpected(built.error());
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  const int status = (*app)->run([&](AppHandle& a, const RunEvent& event) {
    if (event.kind != RunEventKind::Ready) return;
    a.spawn([&a, &answers] {
      auto main = a.webview_window("main");
      auto title = main->title();
      auto size = main->inner_size();
      auto visible = main->is_visible();
      (void)main->hide();  // an operation is posted and not awaited
      auto hidden = main->is_visible();
      // on_main_thread is false inside spawn, so the answer begins with "worker". Each failed
      // query would put its error text in place of the value.
      answers = std::string(a.on_main_thread() ? "main" : "worker") + " " + (title ? *title : title.error()) +
                " " +
                (size ? std::to_string(size->width) + "x" + std::to_string(size->height) : size.error()) +
                " " + (visible && *visible ? "visible" : "hidden") + " then " +
                (hidden && *hidden ? "visible" : "hidden");
      a.exit(0);
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answers, "worker Titel 640x480 visible then hidden");
}

}  // namespace
}  // namespace lurdek::shell::gtk::testing

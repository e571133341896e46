// Around the page: the application menu in each window, native alerts, and the run loop's events from
// start to end.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gui_harness.hpp"
#include "lurdek/shell/gtk/backend.hpp"
#include "view_window.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

// The menu item with the label anywhere below the widget.
GtkMenuItem* find_item(GtkWidget* widget, const std::string& label) {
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
    g_list_free(children);
    return found;
  }
  return nullptr;
}

GtkMessageDialog* find_message_dialog() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* l = toplevels; l; l = l->next) {
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      found = GTK_MESSAGE_DIALOG(l->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

GtkEntry* find_entry(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return GTK_ENTRY(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkEntry* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = find_entry(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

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
        window->on_window_event([&, window](const WindowEvent& event) {
          window_events.push_back(int(event.kind()));
          if (event.kind() == WindowEventKind::CloseRequested) event.prevent_close();
        });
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
          GtkMessageDialog* dialog = find_message_dialog();
          seen.push_back(
              std::string("application-modal: ") +
              (gtk_window_get_modal(GTK_WINDOW(dialog)) && !gtk_window_get_transient_for(GTK_WINDOW(dialog))
                   ? "yes"
                   : "no"));
          gtk_window_activate_default(GTK_WINDOW(dialog));
        });
        GtkMessageDialog* dialog = find_message_dialog();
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

// Native dialogs belong to their own window: modal for it alone, shown and hidden with it, their texts
// in one weight and scrolled inside the screen, and ended when the page that asked is gone.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui_harness.hpp"
#include "lurdek/shell/gtk/backend.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

void collect_texts(GtkWidget* widget, std::vector<GtkWidget*>& texts) {
  if (GTK_IS_BUTTON(widget)) return;  // a button's label is no text of the dialog
  // A match does not stop the descent. A text view is a container, so any widgets embedded in it
  // are listed after it.
  if (GTK_IS_TEXT_VIEW(widget) || GTK_IS_LABEL(widget)) texts.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next) collect_texts(GTK_WIDGET(l->data), texts);
  g_list_free(children);
}

// A label's text and whether all of it is bold.
std::pair<std::string, bool> label_text(GtkLabel* label) {
  // Only the weight of the attribute list's first range is read. A label with no attribute list is
  // reported as normal.
  bool bold = false;
  if (PangoAttrList* attributes = gtk_label_get_attributes(label)) {
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    auto* weight = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT));
    bold = weight && weight->value >= PANGO_WEIGHT_BOLD;
    pango_attr_iterator_destroy(it);
  }
  // A std::string is built from the text, so the result does not depend on the label's own buffer.
  return {gtk_label_get_text(label), bold};
}

// A text view's text and whether it begins bold.
std::pair<std::string, bool> view_text(GtkTextView* view) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter start, end;
  // The bounds cover the whole buffer. For an empty buffer, start and end are the same iterator.
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  // gtk_text_view_get_default_attributes returns a new copy owned by the caller, which is why it
  // is unreffed below.
  GtkTextAttributes* attributes = gtk_text_view_get_default_attributes(view);
  // The tags at the first character are applied over the defaults, so the result describes how the
  // text begins and not the rest of it.
  gtk_text_iter_get_attributes(&start, attributes);
  const bool bold = pango_font_description_get_weight(attributes->font) >= PANGO_WEIGHT_BOLD;
  gtk_text_attributes_unref(attributes);
  // FALSE leaves out hidden characters. The returned string is copied and then freed with g_free.
  char* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string text = all;
  g_free(all);
  return {text, bold};
}

// The dialog's texts, each with "bold" or "normal" as its text begins.
std::vector<std::string> texts_of(GtkWindow* dialog) {
  std::vector<GtkWidget*> widgets;
  collect_texts(gtk_dialog_get_content_area(GTK_DIALOG(dialog)), widgets);
  std::vector<std::string> texts;
  for (GtkWidget* widget : widgets) {
    auto [text, bold] =
        GTK_IS_LABEL(widget) ? label_text(GTK_LABEL(widget)) : view_text(GTK_TEXT_VIEW(widget));
    // The cut is made at 20 bytes. The 102400-byte message of x becomes 20 x characters plus "…",
    // then " bold".
    if (text.size() > 20) text = text.substr(0, 20) + "…";
    texts.push_back(text + (bold ? " bold" : " normal"));
  }
  return texts;
}

std::string visible(GtkWindow* window) {
  // This reads the widget's visible flag only, not whether the window is mapped on screen.
  return gtk_widget_get_visible(GTK_WIDGET(window)) ? "shown" : "hidden";
}

TEST(Dialogs, BelongToTheirWindowFitTheScreenAndEndWithThePage) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", "<!doctype html><p>Seite</p>"}});
  auto backend = make_gtk_backend();
  std::vector<std::string> seen;
  std::vector<std::string> answers;
  int loaded = 0;

  Builder builder(*backend);
  builder.setup([&](AppHandle& app) -> Status {
    auto on_load = [&, &app = app](WebViewWindow&, const url::Url&, PageLoadEvent event) {
      // Both windows use this handler, and the work runs once, after the second page has finished
      // loading.
      if (event != PageLoadEvent::Finished || ++loaded != 2) return;
      auto* main = dynamic_cast<ViewWindow*>(app.webview_window("main").get());
      auto* view = dynamic_cast<ViewWindow*>(app.webview_window("ansicht-1").get());
      GtkWindow* main_top = main->gtk_window();
      GtkWindow* view_top = view->gtk_window();

      // "main" was never shown (as under --autostart): its question waits for it.
      AlertSpec question{"Frage", "Mit Text darunter", {"OK", "Abbrechen"}, std::nullopt, 320, true};
      app.show_alert(main, question,
                     [&](AlertResponse r) { answers.push_back("main " + std::to_string(r.button)); });
      // The dialog is looked up immediately after show_alert, so it must already exist as the
      // first dialog of main even though main is not shown.
      GtkWindow* main_dialog = dialogs_of(main_top).at(0);
      seen.push_back("main's dialog before main is shown: " + visible(main_dialog));
      // The dialog is expected to share main's window group, which keeps its grab within main.
      seen.push_back(std::string("main's dialog in main's group: ") +
                     (gtk_window_get_group(main_dialog) == gtk_window_get_group(main_top) ? "yes" : "no"));

      // This is a 100 KiB title with no spaces. It must still leave the dialog within the screen's
      // work area.
      const std::string long_text(100 * 1024, 'x');
      AlertSpec long_one{long_text, "", {"OK", "Abbrechen"}, std::nullopt, 320, true};
      app.show_alert(view, long_one,
                     [&](AlertResponse r) { answers.push_back("ansicht-1 " + std::to_string(r.button)); });
      GtkWindow* view_dialog = dialogs_of(view_top).at(0);
      seen.push_back("ansicht-1's dialog: " + visible(view_dialog));

      run_steps(
          300,
          {
              [&app] { (void)app.webview_window("main")->show(); },
              [&, main_top, view_top, main_dialog, view_dialog] {
                seen.push_back("main's dialog once main is shown: " + visible(main_dialog));
                // Two separate groups, each holding its own dialog as the current grab, mean a
                // dialog blocks input only to its own window.
                GtkWindowGroup* main_group = gtk_window_get_group(main_top);
                GtkWindowGroup* view_group = gtk_window_get_group(view_top);
                seen.push_back(
                    std::string("groups: ") + (main_group != view_group ? "two" : "one") + ", grabs: " +
                    (gtk_window_group_get_current_grab(main_group) == GTK_WIDGET(main_dialog) &&
                             gtk_window_group_get_current_grab(view_group) == GTK_WIDGET(view_dialog)
                         ? "each its own"
                         : "mixed"));
                int width = 0, height = 0;
                gtk_window_get_size(view_dialog, &width, &height);
                GdkRectangle area{};
                gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
                // On failure, the actual size is printed, for example "no (500x2400)", so the
                // expectation mismatch shows it.
                seen.push_back(std::string("long dialog fits the screen: ") +
                               (height <= area.height && width <= area.width
                                    ? "yes"
                                    : "no (" + std::to_string(width) + "x" + std::to_string(height) + ")"));
                // Each text is labelled bold or normal by how it begins, and is cut to 20 bytes as
                // in texts_of.
                for (const auto& text : texts_of(main_dialog)) seen.push_back("main's text: " + text);
                for (const auto& text : texts_of(view_dialog)) seen.push_back("ansicht-1's text: " + text);
              },
              [&, &app = app] { (void)app.webview_window("main")->hide(); },
              [&, main_dialog] {
                // Hiding main must hide its dialog too, even though the dialog is a separate
                // window.
                seen.push_back("main's dialog once main is hidden: " + visible(main_dialog));
              },
              [&, &app = app] { (void)app.webview_window("main")->set_focus(); },
              [&, main_dialog] {
                // Focusing main again shows main and brings back its dialog, which is still
                // unanswered.
                seen.push_back("main's dialog once main is back: " + visible(main_dialog));
              },
              [&, &app = app] {
                // The page of ansicht-1 is gone: its dialog is answered as dismissed; main's stays.
                webkit_web_view_terminate_web_process(
                    dynamic_cast<ViewWindow*>(app.webview_window("ansicht-1").get())->web_view());
              },
              [&, &app = app, main_top, view_top] {
                // Ending ansicht-1's web process removes its dialog, and its callback receives
                // button 1. Main's dialog stays, and main's callback never runs.
                seen.push_back("dialogs left: main " + std::to_string(dialogs_of(main_top).size()) +
                               ", ansicht-1 " + std::to_string(dialogs_of(view_top).size()));
                app.exit(0);
              },
          });
    };
    WindowBuilder main = main_window("lurdek://localhost/index.html", [](const nlohmann::json&) {});
    // main is built hidden and unfocused, so its first dialog is created before main has ever been
    // shown.
    main.visible = false;
    main.focused = false;
    main.on_page_load = on_load;
    auto built = app.build_window(std::move(main));
    if (!built) return unexpected(built.error());
    WindowBuilder view = main_window("lurdek://localhost/index.html", [](const nlohmann::json&) {});
    view.label = "ansicht-1";
    // ansicht-1 is placed at 40, 40 rather than centred.
    view.center = false;
    view.position = LogicalPosition{40, 40};
    view.on_page_load = on_load;
    auto second = app.build_window(std::move(view));
    if (!second) return unexpected(second.error());
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ((*app)->run({}), 0);

  EXPECT_EQ(seen, (std::vector<std::string>{
                      "main's dialog before main is shown: hidden",
                      "main's dialog in main's group: yes",
                      "ansicht-1's dialog: shown",
                      "main's dialog once main is shown: shown",
                      "groups: two, grabs: each its own",
                      "long dialog fits the screen: yes",
                      "main's text: Frage bold",
                      "main's text: Mit Text darunter normal",
                      "ansicht-1's text: xxxxxxxxxxxxxxxxxxxx… bold",
                      "main's dialog once main is hidden: hidden",
                      "main's dialog once main is back: shown",
                      "dialogs left: main 1, ansicht-1 0",
                  }));
  // Only ansicht-1's dialog was answered, by the end of its page. Main's question is still open
  // when the app exits.
  EXPECT_EQ(answers, (std::vector<std::string>{"ansicht-1 1"}));
}

}  // namespace
}  // namespace lurdek::shell::gtk::testing

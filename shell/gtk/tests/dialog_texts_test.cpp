// A dialog draws its texts at every length: each text gets at least the height it needs for its width
// once the dialog is on screen; a long text scrolls in a fixed height; a prompt default too long for its
// field comes back whole when left unchanged; and a window manager's close reaches a window whose dialog
// is open.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "gui_harness.hpp"
#include "lurdek/shell/gtk/backend.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

// The labels and scrolled windows that show the dialog's texts (not the buttons' labels).
void collect(GtkWidget* widget, std::vector<GtkWidget*>& texts) {
  // Buttons are rejected before the label check, so a caption such as OK or Abbrechen, which is a
  // label inside a button, never enters the list.
  if (GTK_IS_BUTTON(widget)) return;
  // A label or scrolled window is taken as one text and not descended into, so whatever a scrolled
  // window holds is judged once, through the scrolled window's own allocation.
  if (GTK_IS_LABEL(widget) || GTK_IS_SCROLLED_WINDOW(widget)) {
    texts.push_back(widget);
    return;
  }
  // A widget that is neither a text nor a container ends this branch of the walk.
  if (!GTK_IS_CONTAINER(widget)) return;
  // The returned GList is a new list that the caller frees, but the child widgets in it are not
  // owned, so only the list is freed after the recursion.
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next) collect(GTK_WIDGET(l->data), texts);
  g_list_free(children);
}

// A label counts as bold when the weight in its attribute list is PANGO_WEIGHT_BOLD or heavier. A
// label with no attribute list is not bold.
bool is_bold(GtkLabel* label) {
  PangoAttrList* attributes = gtk_label_get_attributes(label);
  if (!attributes) return false;
  // A new iterator stands on the list's first range, so only a weight attribute covering that
  // first range is seen.
  PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
  auto* weight = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT));
  // PANGO_WEIGHT_BOLD is 700, so semibold (600) is reported as not bold, and heavier weights are
  // reported as bold.
  const bool bold = weight && weight->value >= PANGO_WEIGHT_BOLD;
  // The caller owns the iterator and destroys it here. The attribute list belongs to the label and
  // is left alone.
  pango_attr_iterator_destroy(it);
  return bold;
}

// How the dialog shows its texts: "label bold 1 line, drawn whole" or "scrolled 200 px" per text.
std::vector<std::string> drawn(GtkWindow* dialog) {
  // The walk starts at the content area, so the dialog's action buttons are outside it as well as
  // being skipped by collect.
  std::vector<GtkWidget*> texts;
  collect(gtk_dialog_get_content_area(GTK_DIALOG(dialog)), texts);
  std::vector<std::string> out;
  for (GtkWidget* text : texts) {
    GtkAllocation allocation{};
    gtk_widget_get_allocation(text, &allocation);
    // A scrolled window is judged only by the size it was given. For example, 420 by 200 px gives
    // "scrolled at least 80 px high, 420 px wide", and a height of 60 px gives "too low".
    if (GTK_IS_SCROLLED_WINDOW(text)) {
      out.push_back(std::string("scrolled ") + (allocation.height >= 80 ? "at least 80 px high" : "too low") +
                    (allocation.width >= 420 ? ", 420 px wide" : ", too narrow"));
      continue;
    }
    int needed = 0, natural = 0;
    // needed is the minimum height the label asks for at the width it actually received. A wrapped
    // label that needs three lines at that width must get at least three lines' height to count as
    // drawn whole.
    gtk_widget_get_preferred_height_for_width(text, allocation.width, &needed, &natural);
    const std::string words = gtk_label_get_text(GTK_LABEL(text));
    // Texts over 12 bytes are cut to 12 bytes plus an ellipsis. The cut counts bytes: "Wirklich
    // löschen?" keeps "Wirklich lö" because ö takes two UTF-8 bytes. A label that is not mapped,
    // or that asks for zero height, is reported as cut.
    out.push_back(std::string("label ") + (is_bold(GTK_LABEL(text)) ? "bold " : "") +
                  (words.size() > 12 ? words.substr(0, 12) + "…" : words) +
                  (allocation.height >= needed && needed > 0 && gtk_widget_get_mapped(text) ? ", drawn whole"
                                                                                            : ", cut"));
  }
  return out;
}

std::string lines(int count, const std::string& word) {
  std::string text;
  // Lines are joined by "\n" with none at the end. lines(3, "Zeile") gives "Zeile 1\nZeile
  // 2\nZeile 3", and a count of 0 gives an empty string.
  for (int i = 1; i <= count; ++i) text += (i > 1 ? "\n" : "") + word + " " + std::to_string(i);
  return text;
}

// The window manager's close as GDK delivers it: a delete event for the window's own surface.
void window_manager_close(GtkWindow* window) {
  // gdk_event_new allocates the event, and gdk_event_free later drops the reference that the event
  // holds on its window. The explicit g_object_ref keeps the window's own reference balanced.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  // gdk_event_put queues a copy of the event, so the local event can be freed straight away.
  gdk_event_put(event);
  gdk_event_free(event);
}

TEST(Dialogs, DrawEveryLengthWholeAndHandAHugeDefaultBack) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", "<!doctype html><p>Seite</p>"}});
  auto backend = make_gtk_backend();
  std::vector<std::string> seen;
  std::vector<std::string> answers;
  // This is a 200-character word with no space, so the second message can only fit its width by
  // breaking inside the word.
  const std::string wrapping(200, 'w');
  // The default is 102400 bytes of 'v' plus "Ende". The field is expected to show only 32768 bytes
  // of it, while an untouched prompt must still hand all of it back.
  const std::string huge_default = std::string(100 * 1024, 'v') + "Ende";

  Builder builder(*backend);
  builder.setup([&](AppHandle& app) -> Status {
    auto on_load = [&, &app = app](WebViewWindow& window, const url::Url&, PageLoadEvent event) {
      // Dialogs are opened only once, after the page has finished loading. Earlier load events are
      // ignored.
      if (event != PageLoadEvent::Finished) return;
      GtkWindow* top = dynamic_cast<ViewWindow&>(window).gtk_window();
      const std::vector<AlertSpec> table = {
          {"Hinweis aus der Ansicht", "", {"OK"}, std::nullopt, 320, true},
          {"Diese Mitteilung " + wrapping, "", {"OK"}, std::nullopt, 320, true},
          {"Wirklich löschen?",
           "Das kann nicht rückgängig gemacht werden.",
           {"OK", "Abbrechen"},
           std::nullopt,
           320,
           true},
          {"Zeile 1", lines(9, "Zeile"), {"OK", "Abbrechen"}, std::nullopt, 320, true},
          {"Bericht", lines(400, "Absatz"), {"OK"}, std::nullopt, 320, true},
      };
      // The measuring step relies on this order: the five table entries become dialogs 0 to 4, and
      // the two prompts become dialogs 5 and 6.
      for (const AlertSpec& spec : table) app.show_alert(&window, spec, [](AlertResponse) {});
      app.show_alert(&window, AlertSpec{"Vorgabe", "", {"OK", "Abbrechen"}, huge_default, 320, true},
                     [&](AlertResponse r) { answers.push_back(r.text == huge_default ? "whole" : "other"); });
      app.show_alert(&window, AlertSpec{"Vorgabe", "", {"OK", "Abbrechen"}, huge_default, 320, true},
                     [&](AlertResponse r) { answers.push_back(r.text); });
      // The first step does nothing, so the measuring work happens in the second step.
      run_steps(
          400, {[] {},
                [&, &app = app, top] {
                  std::vector<GtkWindow*> dialogs = dialogs_of(top);
                  GdkRectangle area{};
                  // The primary monitor's work area is the limit. A dialog taller than it adds a
                  // line that is absent from the expected list, so the test fails.
                  gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
                  for (std::size_t i = 0; i < dialogs.size(); ++i) {
                    int width = 0, height = 0;
                    gtk_window_get_size(dialogs[i], &width, &height);
                    if (height > area.height) seen.push_back("dialog " + std::to_string(i) + " is too high");
                    // Only the five table dialogs have their texts listed. The two prompts are
                    // checked through their entry fields below.
                    if (i >= 5) continue;
                    for (const auto& text : drawn(dialogs[i]))
                      seen.push_back(std::to_string(i) + ": " + text);
                  }
                  // The entry is looked for only among the direct children of the content area.
                  GtkWidget* entry = nullptr;
                  GList* children = gtk_container_get_children(
                      GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialogs.at(5)))));
                  for (GList* l = children; l; l = l->next)
                    if (GTK_IS_ENTRY(l->data)) entry = GTK_WIDGET(l->data);
                  g_list_free(children);
                  // This records the byte length of what the field holds, not of the default that
                  // was passed in.
                  seen.push_back("field shows " +
                                 std::to_string(std::string(gtk_entry_get_text(GTK_ENTRY(entry))).size()) +
                                 " bytes");
                  // Dialog 5 is answered with its field left as it was, so its callback must
                  // receive the whole default and record "whole".
                  gtk_dialog_response(GTK_DIALOG(dialogs.at(5)), 0);  // left unchanged
                  children = gtk_container_get_children(
                      GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialogs.at(6)))));
                  // Dialog 6's field is replaced with "neu" before the response, so its callback
                  // records "neu".
                  for (GList* l = children; l; l = l->next)
                    if (GTK_IS_ENTRY(l->data)) gtk_entry_set_text(GTK_ENTRY(l->data), "neu");
                  g_list_free(children);
                  gtk_dialog_response(GTK_DIALOG(dialogs.at(6)), 0);
                  // The app ends only after both prompts have been answered, so both callbacks
                  // have run before run returns.
                  app.exit(0);
                }});
    };
    WindowBuilder main = main_window("lurdek://localhost/index.html", [](const nlohmann::json&) {});
    main.on_page_load = on_load;
    auto built = app.build_window(std::move(main));
    if (!built) return unexpected(built.error());
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ((*app)->run({}), 0);

  // Dialogs 0 and 1 have an empty second text and show only their bold first label. Dialog 2 adds
  // a normal label for its second text, and dialog 4 appears only as its scrolled window.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "0: label bold Hinweis aus …, drawn whole",
                      "1: label bold Diese Mittei…, drawn whole",
                      "2: label bold Wirklich lö…, drawn whole",
                      "2: label Das kann nic…, drawn whole",
                      "3: label bold Zeile 1, drawn whole",
                      "3: label Zeile 1\nZeil…, drawn whole",
                      "4: scrolled at least 80 px high, 420 px wide",
                      "field shows 32768 bytes",
                  }));
  EXPECT_EQ(answers, (std::vector<std::string>{"whole", "neu"}));
}

TEST(Dialogs, AWindowManagersCloseReachesAWindowWhoseDialogIsOpen) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", "<!doctype html><p>Seite</p>"}});
  auto backend = make_gtk_backend();
  std::vector<std::string> seen;
  std::vector<std::string> answers;
  int loaded = 0;

  Builder builder(*backend);
  builder.setup([&](AppHandle& app) -> Status {
    auto on_load = [&, &app = app](WebViewWindow&, const url::Url&, PageLoadEvent event) {
      // Both windows share this handler. The counter lets it act once, on the second finished
      // load, whichever window finishes first.
      if (event != PageLoadEvent::Finished || ++loaded != 2) return;
      auto main = app.webview_window("main");
      auto view = app.webview_window("ansicht-1");
      GtkWindow* main_top = dynamic_cast<ViewWindow*>(main.get())->gtk_window();
      GtkWindow* view_top = dynamic_cast<ViewWindow*>(view.get())->gtk_window();
      // main keeps itself and hides, as the program's close rule does; ansicht-1 closes.
      main->on_window_event([&, main_top](const WindowEvent& event) {
        if (event.kind() != WindowEventKind::CloseRequested) return;
        // Stopping the close keeps main and its label alive, so the check below can still reach
        // main's dialog.
        event.prevent_close();
        gtk_widget_hide(GTK_WIDGET(main_top));
        seen.push_back("main asked to close");
      });
      AlertSpec question{"Frage", "", {"OK", "Abbrechen"}, std::nullopt, 320, true};
      app.show_alert(main.get(), question,
                     [&](AlertResponse r) { answers.push_back("main " + std::to_string(r.button)); });
      app.show_alert(view.get(), question,
                     [&](AlertResponse r) { answers.push_back("ansicht-1 " + std::to_string(r.button)); });
      // Both closes are queued in the first step. Their effects are read only in the next step,
      // after the delete events have been handled.
      run_steps(400, {[main_top, view_top] {
                        window_manager_close(main_top);
                        window_manager_close(view_top);
                      },
                      [&, &app = app, main_top] {
                        // After main is hidden, its dialog still exists as the first dialog of
                        // main.
                        GtkWindow* dialog = dialogs_of(main_top).at(0);
                        seen.push_back(std::string("main ") +
                                       (gtk_widget_get_visible(GTK_WIDGET(main_top)) ? "shown" : "hidden") +
                                       ", its dialog " +
                                       (gtk_widget_get_visible(GTK_WIDGET(dialog)) ? "shown" : "hidden"));
                        seen.push_back(std::string("ansicht-1 ") +
                                       (app.webview_window("ansicht-1") ? "still there" : "closed"));
                        app.exit(0);
                      }});
    };
    WindowBuilder main = main_window("lurdek://localhost/index.html", [](const nlohmann::json&) {});
    main.on_page_load = on_load;
    auto built = app.build_window(std::move(main));
    if (!built) return unexpected(built.error());
    WindowBuilder view = main_window("lurdek://localhost/index.html", [](const nlohmann::json&) {});
    view.label = "ansicht-1";
    view.on_page_load = on_load;
    auto second = app.build_window(std::move(view));
    if (!second) return unexpected(second.error());
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ((*app)->run({}), 0);

  EXPECT_EQ(seen, (std::vector<std::string>{"main asked to close", "main hidden, its dialog hidden",
                                            "ansicht-1 closed"}));
  // ansicht-1's dialog went with its window unanswered; main's still waits.
  EXPECT_EQ(answers, std::vector<std::string>{});
}

}  // namespace
}  // namespace lurdek::shell::gtk::testing

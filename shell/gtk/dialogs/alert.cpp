#include "dialogs/alert.hpp"

#include <algorithm>
#include <cstdio>

namespace lurdek::shell::gtk {
namespace {

constexpr const char* kEntryKey = "lurdek-alert-entry";
// Room the buttons, the text field and the window frame need beside the scrolled texts.
constexpr int kChromeHeight = 220;
constexpr int kMinTextHeight = 80;
constexpr int kTextWidth = 420;

struct PendingAlert {
  std::function<void(AlertResponse)> done;
  std::size_t button_count = 0;
  GtkEntry* entry = nullptr;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingAlert*>(data);
  AlertResponse answer;
  answer.button = alert_button_for_response(response, pending->button_count);
  if (pending->entry) answer.text = gtk_entry_get_text(pending->entry);
  auto done = std::move(pending->done);
  pending->done = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (!done) return;
  try {
    done(std::move(answer));
  } catch (...) {
    std::fprintf(stderr, "an alert's answer handler failed\n");
  }
}

// A word longer than this is broken anywhere: breaking it at word boundaries costs Pango seconds.
constexpr std::size_t kLongestWord = 200;

std::size_t longest_word(const std::string& text) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = (c == ' ' || c == '\n' || c == '\t') ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

// A read-only text: a text view, which lays out even 100 KB at once where a label takes seconds.
GtkWidget* text_view(const std::string& text, bool primary) {
  GtkWidget* view = gtk_text_view_new();
  GtkTextView* text_view = GTK_TEXT_VIEW(view);
  gtk_text_view_set_editable(text_view, FALSE);
  gtk_text_view_set_cursor_visible(text_view, FALSE);
  gtk_widget_set_can_focus(view, FALSE);  // the focus stays on the text field or the first button
  gtk_text_view_set_wrap_mode(text_view,
                              longest_word(text) > kLongestWord ? GTK_WRAP_CHAR : GTK_WRAP_WORD_CHAR);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(text_view);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  if (primary) {
    // The message line always in the same weight, with or without a body.
    GtkTextTag* bold = gtk_text_buffer_create_tag(buffer, nullptr, "weight", PANGO_WEIGHT_BOLD, nullptr);
    gtk_text_buffer_insert_with_tags(buffer, &end, text.data(), int(text.size()), bold, nullptr);
  } else {
    gtk_text_buffer_insert(buffer, &end, text.data(), int(text.size()));
  }
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "textview, textview text { background-color: transparent; }", -1,
                                  nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_set_size_request(view, kTextWidth, -1);
  return view;
}

// The height of the work area the dialog will be on (the primary monitor's before it has one).
int work_area_height(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return 600;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return area.height;
}

}  // namespace

int alert_button_for_response(int response, std::size_t button_count) {
  if (response >= 0 && std::size_t(response) < button_count) return response;
  if (response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_CANCEL)
    return button_count >= 2 ? 1 : -1;
  return -1;
}

GtkWindow* make_alert_dialog(AlertSpec spec, std::function<void(AlertResponse)> done) {
  GtkWidget* widget = gtk_dialog_new();
  GtkDialog* dialog = GTK_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), "");
  gtk_window_set_resizable(GTK_WINDOW(widget), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(widget), GDK_WINDOW_TYPE_HINT_DIALOG);

  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_box_pack_start(GTK_BOX(texts), text_view(spec.title, true), FALSE, FALSE, 0);
  if (!spec.body.empty()) gtk_box_pack_start(GTK_BOX(texts), text_view(spec.body, false), FALSE, FALSE, 0);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(
      GTK_SCROLLED_WINDOW(scroller), std::max(kMinTextHeight, work_area_height(widget) - kChromeHeight));
  gtk_container_add(GTK_CONTAINER(scroller), texts);

  GtkWidget* content = gtk_dialog_get_content_area(dialog);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 12);
  gtk_box_pack_start(GTK_BOX(content), scroller, TRUE, TRUE, 0);

  for (std::size_t i = 0; i < spec.buttons.size(); ++i)
    gtk_dialog_add_button(dialog, spec.buttons[i].c_str(), int(i));
  if (!spec.buttons.empty()) gtk_dialog_set_default_response(dialog, 0);

  auto* pending = new PendingAlert{std::move(done), spec.buttons.size(), nullptr};
  if (spec.text_field) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), spec.text_field->c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_size_request(entry, spec.text_field_width, -1);
    gtk_widget_set_halign(entry, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 0);
    pending->entry = GTK_ENTRY(entry);
    g_object_set_data(G_OBJECT(widget), kEntryKey, entry);
  }
  gtk_widget_show_all(content);
  g_signal_connect_data(
      widget, "response", G_CALLBACK(on_response), pending,
      [](gpointer data, GClosure*) { delete static_cast<PendingAlert*>(data); }, GConnectFlags(0));
  return GTK_WINDOW(widget);
}

void present_alert_dialog(GtkWindow* dialog) {
  gtk_window_present(dialog);
  if (auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), kEntryKey))) {
    gtk_widget_grab_focus(entry);
  } else if (GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0)) {
    gtk_widget_grab_focus(first);
  }
}

}  // namespace lurdek::shell::gtk

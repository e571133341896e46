#include "dialogs/alert.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace lurdek::shell::gtk {
namespace {

constexpr const char* kEntryKey = "lurdek-alert-entry";
// The texts' width; a label wraps inside it, a long text scrolls inside it.
constexpr int kTextWidth = 420;
// Room the buttons, the text field and the window frame need beside a scrolled text.
constexpr int kChromeHeight = 220;
constexpr int kMinTextHeight = 80;
constexpr int kScrolledTextHeight = 360;
// Up to this size a message is drawn by labels, which GTK measures before the dialog is mapped; a
// longer one scrolls in a text view, which lays out large texts quickly but is sized by the dialog.
constexpr std::size_t kLabelBytes = 2000;
constexpr std::size_t kLabelLines = 16;

struct PendingAlert {
  std::function<void(AlertResponse)> done;
  std::size_t button_count = 0;
  GtkEntry* entry = nullptr;
  std::string field_text;   // the text the page gave the field
  std::string field_shown;  // what the field was given of it
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingAlert*>(data);
  AlertResponse answer;
  answer.button = alert_button_for_response(response, pending->button_count);
  if (pending->entry) {
    // A text the field could not hold whole comes back whole when the user left it unchanged.
    const char* text = gtk_entry_get_text(pending->entry);
    answer.text = text == pending->field_shown ? pending->field_text : std::string(text);
  }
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

std::size_t line_count(std::string_view text) {
  return std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
}

bool needs_scrolling(const AlertSpec& spec) {
  return spec.title.size() + spec.body.size() > kLabelBytes ||
         line_count(spec.title) + line_count(spec.body) > kLabelLines;
}

// A word longer than this is broken anywhere: breaking it at word boundaries costs Pango seconds.
constexpr std::size_t kLongestWord = 200;

std::size_t longest_word(std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = (c == ' ' || c == '\n' || c == '\t') ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

// A short text: a wrapping, selectable label, its text set as plain text (a page's text is no markup).
GtkWidget* text_label(const std::string& text, bool primary) {
  GtkWidget* widget = gtk_label_new(nullptr);
  GtkLabel* label = GTK_LABEL(widget);
  gtk_label_set_text(label, text.c_str());
  gtk_label_set_line_wrap(label, TRUE);
  gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(label, 0.0f);
  gtk_label_set_selectable(label, TRUE);
  gtk_widget_set_can_focus(widget, FALSE);  // the focus stays on the text field or the first button
  gtk_widget_set_size_request(widget, kTextWidth, -1);
  if (primary) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
  }
  return widget;
}

// A long text: one read-only text view, the message line bold, in a scrolled window of a fixed height
// that fits the work area, so the dialog's size never waits for the whole text's layout.
GtkWidget* scrolled_text(const AlertSpec& spec, int work_area_height) {
  GtkWidget* view = gtk_text_view_new();
  GtkTextView* text_view = GTK_TEXT_VIEW(view);
  gtk_text_view_set_editable(text_view, FALSE);
  gtk_text_view_set_cursor_visible(text_view, FALSE);
  gtk_widget_set_can_focus(view, FALSE);
  // A scrolled window that never scrolls sideways takes its width from the text view alone.
  gtk_widget_set_size_request(view, kTextWidth, -1);
  const std::size_t longest = std::max(longest_word(spec.title), longest_word(spec.body));
  gtk_text_view_set_wrap_mode(text_view, longest > kLongestWord ? GTK_WRAP_CHAR : GTK_WRAP_WORD_CHAR);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(text_view);
  GtkTextTag* bold = gtk_text_buffer_create_tag(buffer, nullptr, "weight", PANGO_WEIGHT_BOLD,
                                                "pixels-below-lines", 8, nullptr);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_insert_with_tags(buffer, &end, spec.title.data(), int(spec.title.size()), bold, nullptr);
  if (!spec.body.empty()) {
    gtk_text_buffer_insert(buffer, &end, "\n", 1);
    gtk_text_buffer_insert(buffer, &end, spec.body.data(), int(spec.body.size()));
  }
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "textview, textview text { background-color: transparent; }", -1,
                                  nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroller);
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_height(
      scrolled, std::clamp(work_area_height - kChromeHeight, kMinTextHeight, kScrolledTextHeight));
  gtk_container_add(GTK_CONTAINER(scroller), view);
  return scroller;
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

// The beginning of a text that fits the field, never ending inside a UTF-8 character.
std::string field_text_shown(const std::string& text) {
  if (text.size() <= AlertSpec::kTextFieldShownBytes) return text;
  const char* start = text.c_str();
  const char* end = g_utf8_find_prev_char(start, start + AlertSpec::kTextFieldShownBytes + 1);
  return std::string(start, end ? std::size_t(end - start) : 0);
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

  GtkWidget* content = gtk_dialog_get_content_area(dialog);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 12);
  if (needs_scrolling(spec)) {
    gtk_box_pack_start(GTK_BOX(content), scrolled_text(spec, work_area_height(widget)), TRUE, TRUE, 0);
  } else {
    gtk_box_pack_start(GTK_BOX(content), text_label(spec.title, true), FALSE, FALSE, 0);
    if (!spec.body.empty())
      gtk_box_pack_start(GTK_BOX(content), text_label(spec.body, false), FALSE, FALSE, 0);
  }

  for (std::size_t i = 0; i < spec.buttons.size(); ++i)
    gtk_dialog_add_button(dialog, spec.buttons[i].c_str(), int(i));
  if (!spec.buttons.empty()) gtk_dialog_set_default_response(dialog, 0);

  auto* pending = new PendingAlert{std::move(done), spec.buttons.size(), nullptr, {}, {}};
  if (spec.text_field) {
    GtkWidget* entry = gtk_entry_new();
    pending->field_shown = field_text_shown(*spec.text_field);
    pending->field_text = std::move(*spec.text_field);
    gtk_entry_set_text(GTK_ENTRY(entry), pending->field_shown.c_str());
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

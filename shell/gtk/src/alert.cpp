/*
 * Shows a modal message dialog whose buttons are numbered by position, with an optional text
 * field, and turns GTK's response into an AlertResponse for a one-shot callback. show_alert_dialog
 * allocates a PendingAlert that rides on the response signal. on_response reads the chosen button
 * and the entry text, destroys the dialog and calls the callback once. The signal connection's
 * destroy notify frees the PendingAlert.
 */
#include "alert.hpp"

#include <cstdio>

namespace lurdek::shell::gtk {
namespace {

struct PendingAlert {
  std::function<void(AlertResponse)> done;
  std::size_t button_count = 0;
  GtkEntry* entry = nullptr;
};

// done is moved into a local and cleared before the dialog is destroyed, because destruction drops
// the connection whose notify deletes pending; a repeated response then finds no callback.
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

}  // namespace

// Example with three buttons: response 2 gives 2 and response 5 gives -1. A delete or cancel
// response gives 1 with two or more buttons and -1 with fewer.
int alert_button_for_response(int response, std::size_t button_count) {
  if (response >= 0 && std::size_t(response) < button_count) return response;
  if (response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_CANCEL)
    return button_count >= 2 ? 1 : -1;
  return -1;
}

void show_alert_dialog(GtkWindow* parent, AlertSpec spec, std::function<void(AlertResponse)> done) {
  GtkWidget* widget =
      gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", spec.title.c_str());
  GtkDialog* dialog = GTK_DIALOG(widget);
  if (!spec.body.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", spec.body.c_str());
  gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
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
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))), entry, FALSE,
                     FALSE, 0);
    gtk_widget_show(entry);
    pending->entry = GTK_ENTRY(entry);
  }
  g_signal_connect_data(
      widget, "response", G_CALLBACK(on_response), pending,
      [](gpointer data, GClosure*) { delete static_cast<PendingAlert*>(data); }, GConnectFlags(0));
  gtk_widget_show(widget);
  if (pending->entry) {
    gtk_widget_grab_focus(GTK_WIDGET(pending->entry));
  } else if (!spec.buttons.empty()) {
    if (GtkWidget* first = gtk_dialog_get_widget_for_response(dialog, 0)) gtk_widget_grab_focus(first);
  }
}

}  // namespace lurdek::shell::gtk

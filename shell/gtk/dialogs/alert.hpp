#pragma once
// A native message dialog: modal for its own window (application-modal without one), answered
// asynchronously. Short texts are wrapping labels, measured before the dialog is shown; a long text
// scrolls in a text view of a fixed height that fits the screen.

#include <gtk/gtk.h>

#include <functional>

#include "lurdek/shell/window.hpp"

namespace lurdek::shell::gtk {

// The button index of a dialog response: Escape and closing the dialog answer the second button.
int alert_button_for_response(int response, std::size_t button_count);

// The dialog, not yet shown; `done` runs once with the answer (not at all when it is destroyed unanswered).
GtkWindow* make_alert_dialog(AlertSpec spec, std::function<void(AlertResponse)> done);

// Shows it (again) on top, the keyboard focus in its text field or on its first button.
void present_alert_dialog(GtkWindow* dialog);

}  // namespace lurdek::shell::gtk

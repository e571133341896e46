#pragma once
// A native message dialog: modal and transient for its window (application-modal without one),
// answered asynchronously.

#include <gtk/gtk.h>

#include <functional>

#include "lurdek/shell/window.hpp"

namespace lurdek::shell::gtk {

// The button index of a dialog response: Escape and closing the dialog answer the second button.
int alert_button_for_response(int response, std::size_t button_count);

void show_alert_dialog(GtkWindow* parent, AlertSpec spec, std::function<void(AlertResponse)> done);

}  // namespace lurdek::shell::gtk

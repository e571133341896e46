// The application menu's items: the program's own reach its handler, the predefined ones act here.
#include <cstdio>
#include <utility>

#include "application/gtk_app.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {

// Hands the item's id to the program's handler, and drops the event when none is registered. Any
// exception from the handler is caught and reported on stderr, so none leaves this method.
void GtkApp::menu_event(std::string_view id) {
  if (!spec_.menu_event_handler) return;
  try {
    spec_.menu_event_handler(*this, id);
  } catch (...) {
    std::fprintf(stderr, "the menu-event handler failed\n");
  }
}

// Items act on the window they were chosen in: the editing items run WebKit's editing command on
// that window's web view, and the window items call the window itself.
void GtkApp::predefined_menu_action(PredefinedItem item, ViewWindow& window) {
  WebKitWebView* view = window.web_view();
  switch (item) {
    case PredefinedItem::About:
      // The theme icon by name when the program set one; without a name the default icon's pixels.
      gtk_show_about_dialog(window.gtk_window(), "program-name", context_.display_name.c_str(), "version",
                            context_.program_version.c_str(), "logo-icon-name",
                            gtk_window_get_default_icon_name(), nullptr);
      return;
    case PredefinedItem::Hide:
      // The label is recorded so that Show All brings back only the windows this item hid. A
      // window hidden twice is kept once, since this is a set.
      hidden_by_menu_.insert(window.label());
      (void)window.hide();
      return;
    case PredefinedItem::HideOthers:
      return;  // other programs' windows are not ours to hide on this desktop
    case PredefinedItem::ShowAll:
      // std::exchange empties the set before showing, so a second Show All does nothing. Labels
      // that find_window no longer resolves are skipped.
      for (const auto& label : std::exchange(hidden_by_menu_, {})) {
        if (auto hidden = find_window(label)) (void)hidden->show();
      }
      return;
    case PredefinedItem::Quit:
      // Quit takes the same path as a termination signal: request_exit ignores repeats, calls the
      // handler with ExitRequested, and quits the loop with status 0.
      request_exit(0);
      return;
    case PredefinedItem::Undo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
      return;
    case PredefinedItem::Redo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
      return;
    case PredefinedItem::Cut:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
      return;
    case PredefinedItem::Copy:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
      return;
    case PredefinedItem::Paste:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      return;
    case PredefinedItem::SelectAll:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      return;
    case PredefinedItem::Fullscreen:
      window.toggle_fullscreen();
      return;
    case PredefinedItem::Minimize:
      window.iconify();
      return;
    case PredefinedItem::Zoom:
      window.toggle_maximized();
      return;
    case PredefinedItem::CloseWindow:
      (void)window.close();
      return;
  }
}

}  // namespace lurdek::shell::gtk

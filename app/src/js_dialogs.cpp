#include "js_dialogs.hpp"

#include <string>

#include "log.hpp"
#include "lurdek/core/dialog.hpp"

namespace lurdek::app {
namespace {

constexpr int kOkButton = 0;

void add_dialog_handler(shell::AppHandle& app, const std::string& label, shell::WebViewWindow& window) {
  shell::AppHandle* handle = &app;  // the handle outlives every window
  auto installed = window.set_script_dialog_handler(
      [handle](shell::WebViewWindow& view, std::shared_ptr<shell::ScriptDialog> dialog) {
        show_script_dialog(*handle, view, std::move(dialog));
      });
  write_log("Fenster " + label + ": Rückfragen " + (installed ? "eingerichtet" : "fehlen (kein Delegate)"));
}

}  // namespace

void install_js_dialogs(shell::AppHandle& app, const std::shared_ptr<shell::WebViewWindow>& window) {
  std::string label = window->label();
  // The task holds the window only weakly: a window closed before a posted task runs is simply skipped.
  std::weak_ptr<shell::WebViewWindow> weak = window;
  shell::AppHandle* handle = &app;
  auto delivered = app.run_on_main([handle, label, weak] {
    if (auto own = weak.lock()) add_dialog_handler(*handle, label, *own);
  });
  if (!delivered) write_log("Rückfragen: Web-Ansicht nicht erreichbar");
}

void show_script_dialog(shell::AppHandle& app, shell::WebViewWindow& window,
                        std::shared_ptr<shell::ScriptDialog> dialog) {
  const shell::ScriptDialog::Kind kind = dialog->kind();
  if (kind == shell::ScriptDialog::Kind::BeforeUnloadConfirm) {
    // No native panel for leaving a page: the page may leave, as without a dialog of the program.
    dialog->answer(true);
    return;
  }
  core::DialogText text = core::split_dialog_text(dialog->message());
  shell::AlertSpec spec;
  spec.of_page = true;
  spec.title = std::move(text.title);
  spec.body = std::move(text.body);
  if (kind == shell::ScriptDialog::Kind::Alert) {
    spec.buttons = {"OK"};
  } else {
    spec.buttons = {"OK", "Abbrechen"};
  }
  if (kind == shell::ScriptDialog::Kind::Prompt) {
    spec.text_field = dialog->default_text().value_or("");
    spec.text_field_width = 320;
  }
  app.show_alert(&window, std::move(spec), [dialog, kind](shell::AlertResponse response) {
    const bool ok = response.button == kOkButton;
    switch (kind) {
      case shell::ScriptDialog::Kind::Alert:
        dialog->answer(true);
        break;
      case shell::ScriptDialog::Kind::Confirm:
        dialog->answer(ok);
        break;
      default:
        dialog->answer(ok, ok ? std::optional<std::string>(std::move(response.text)) : std::nullopt);
        break;
    }
  });
}

}  // namespace lurdek::app

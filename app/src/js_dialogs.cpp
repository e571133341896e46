#include "js_dialogs.hpp"

#include <string>

#include "log.hpp"
#include "lurdek/core/dialog.hpp"

namespace lurdek::app {
namespace {

constexpr int kOkButton = 0;
// A dialog shows the beginning of a longer message: a page may send megabytes, nobody reads them in a dialog.
constexpr std::size_t kShownMessageBytes = 64 * 1024;
constexpr const char* kCutMark = "(Gekürzt: Der Text ist zu lang, um ihn ganz anzuzeigen.)";
constexpr const char* kLongDefaultNote =
    "(Die Vorgabe ist zu lang, um sie ganz anzuzeigen. Bleibt sie unverändert, wird sie ganz übernommen.)";

// Leaving a page with unsaved input: the program's own question; the page's text, if any, is not shown,
// so that no page can word a trap.
constexpr const char* kLeaveTitle = "Diese Seite verlassen?";
constexpr const char* kLeaveBody = "Eingaben auf dieser Seite gehen dabei möglicherweise verloren.";
constexpr const char* kLeaveButton = "Seite verlassen";
constexpr const char* kStayButton = "Auf der Seite bleiben";

void add_note(std::string& body, const char* note) {
  if (!body.empty()) body += "\n\n";
  body += note;
}

shell::AlertSpec spec_for(const shell::ScriptDialog& dialog) {
  shell::AlertSpec spec;
  spec.of_page = true;
  if (dialog.kind() == shell::ScriptDialog::Kind::BeforeUnloadConfirm) {
    spec.title = kLeaveTitle;
    spec.body = kLeaveBody;
    spec.buttons = {kLeaveButton, kStayButton};
    return spec;
  }
  const core::BoundedText shown = core::bound_dialog_text(dialog.message(), kShownMessageBytes);
  core::DialogText text = core::split_dialog_text(shown.text);
  spec.title = std::move(text.title);
  spec.body = std::move(text.body);
  if (shown.cut) add_note(spec.body, kCutMark);
  if (dialog.kind() == shell::ScriptDialog::Kind::Alert) {
    spec.buttons = {"OK"};
  } else {
    spec.buttons = {"OK", "Abbrechen"};
  }
  if (dialog.kind() == shell::ScriptDialog::Kind::Prompt) {
    spec.text_field = dialog.default_text().value_or("");
    spec.text_field_width = 320;
    if (spec.text_field->size() > shell::AlertSpec::kTextFieldShownBytes)
      add_note(spec.body, kLongDefaultNote);
  }
  return spec;
}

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
  shell::AlertSpec spec = spec_for(*dialog);
  app.show_alert(&window, std::move(spec), [dialog, kind](shell::AlertResponse response) {
    const bool ok = response.button == kOkButton;
    switch (kind) {
      case shell::ScriptDialog::Kind::Alert:
        dialog->answer(true);
        break;
      case shell::ScriptDialog::Kind::Confirm:
      case shell::ScriptDialog::Kind::BeforeUnloadConfirm:
        dialog->answer(ok);
        break;
      default:
        dialog->answer(ok, ok ? std::optional<std::string>(std::move(response.text)) : std::nullopt);
        break;
    }
  });
}

}  // namespace lurdek::app

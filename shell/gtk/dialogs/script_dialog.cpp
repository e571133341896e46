/*
 * Wraps a WebKit script dialog so the program may answer it from any thread. The constructor
 * copies the kind, the message and a prompt's default text up front. answer() hands the WebKit
 * reference to finish() on the main thread. Taking dialog_ under the mutex lets only the first
 * answer act. The destructor's answer(false) then does nothing, or closes a dialog still
 * unanswered as unconfirmed.
 */
#include "dialogs/script_dialog.hpp"

namespace lurdek::shell::gtk {
namespace {

ScriptDialog::Kind kind_of(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return ScriptDialog::Kind::Confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return ScriptDialog::Kind::Prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return ScriptDialog::Kind::BeforeUnloadConfirm;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    // Any dialog type not named here is treated as a plain alert.
    default:
      return ScriptDialog::Kind::Alert;
  }
}

// Main thread: the answer goes to WebKit and the page's script goes on.
void finish(GRef<WebKitScriptDialog> dialog, ScriptDialog::Kind kind, bool confirmed,
            std::optional<std::string> text) {
  if (kind == ScriptDialog::Kind::Confirm || kind == ScriptDialog::Kind::BeforeUnloadConfirm) {
    webkit_script_dialog_confirm_set_confirmed(dialog.get(), confirmed);
  } else if (kind == ScriptDialog::Kind::Prompt && text) {
    webkit_script_dialog_prompt_set_text(dialog.get(), text->c_str());
  }
  webkit_script_dialog_close(dialog.get());
}

}  // namespace

GtkScriptDialog::GtkScriptDialog(MainThread& main, WebKitScriptDialog* dialog)
    : main_(main), kind_(kind_of(dialog)), dialog_(retain_ref(dialog)) {
  const char* message = webkit_script_dialog_get_message(dialog);
  message_ = message ? message : "";
  if (kind_ == Kind::Prompt) {
    const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
    default_text_ = std::string(text ? text : "");
  }
}

GtkScriptDialog::~GtkScriptDialog() { answer(false, std::nullopt); }

void GtkScriptDialog::answer(bool confirmed, std::optional<std::string> text) {
  GRef<WebKitScriptDialog> dialog;
  {
    std::lock_guard lock(mutex_);
    dialog = std::move(dialog_);
    // Emptied whatever the move left behind, so a later answer or the destructor finds nothing to
    // close.
    dialog_.reset();
  }
  if (!dialog) return;
  if (main_.is_current()) {
    finish(std::move(dialog), kind_, confirmed, std::move(text));
    return;
  }
  // The reference travels to the main thread, where WebKit's dialog is closed and released.
  WebKitScriptDialog* raw = dialog.release();
  main_.post([raw, kind = kind_, confirmed, text] { finish(adopt_ref(raw), kind, confirmed, text); });
}

}  // namespace lurdek::shell::gtk

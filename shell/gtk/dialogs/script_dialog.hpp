#pragma once
// A page's alert, confirm or prompt held open until the program answers it (at most once); one that
// is dropped unanswered is closed as cancelled, so the page's script does not wait for ever.

#include <webkit2/webkit2.h>

#include <mutex>
#include <optional>
#include <string>

#include "lurdek/shell/window.hpp"
#include "support/main_thread.hpp"
#include "support/webkit_ptr.hpp"

namespace lurdek::shell::gtk {

class GtkScriptDialog final : public ScriptDialog {
 public:
  GtkScriptDialog(MainThread& main, WebKitScriptDialog* dialog);
  ~GtkScriptDialog() override;

  Kind kind() const override { return kind_; }
  const std::string& message() const override { return message_; }
  const std::optional<std::string>& default_text() const override { return default_text_; }
  void answer(bool confirmed, std::optional<std::string> text = std::nullopt) override;

 private:
  MainThread& main_;
  Kind kind_;
  std::string message_;
  std::optional<std::string> default_text_;
  std::mutex mutex_;
  GRef<WebKitScriptDialog> dialog_;  // none once answered
};

}  // namespace lurdek::shell::gtk

#pragma once
// Native dialogs for the pages' alert, confirm and prompt calls.

#include <memory>

#include "lurdek/shell/app.hpp"

namespace lurdek::app {

// Gives the window's web view the program's dialogs; reports only through log lines.
void install_js_dialogs(shell::AppHandle& app, const std::shared_ptr<shell::WebViewWindow>& window);

// Shows one page dialog as a native alert and passes the user's answer back to the page.
void show_script_dialog(shell::AppHandle& app, shell::WebViewWindow& window,
                        std::shared_ptr<shell::ScriptDialog> dialog);

}  // namespace lurdek::app

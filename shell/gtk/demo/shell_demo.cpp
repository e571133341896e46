// Opens the packed setup page in a window of the GTK shell, with a menu and a tray icon; the page's
// "resume" is answered with the address form. Ends on SIGTERM or the menu's quit item.
#include <cstdio>

#include "lurdek/config/app_context.hpp"
#include "lurdek/shell/gtk/backend.hpp"

using namespace lurdek;

namespace {

// Predefined items are carried out by the shell; "neu-laden" is the program's own item, with
// CmdOrCtrl+R as its accelerator, and it reaches on_menu_event with that id.
shell::Menu demo_menu() {
  using shell::MenuEntry;
  using shell::PredefinedItem;
  return shell::Menu{{
      MenuEntry::submenu(
          "Lurdek AI",
          {MenuEntry::predefined_item(PredefinedItem::About, "Über Lurdek AI"), MenuEntry::separator(),
           MenuEntry::predefined_item(PredefinedItem::Quit, "Lurdek AI beenden")}),
      MenuEntry::submenu("Bearbeiten", {MenuEntry::predefined_item(PredefinedItem::Copy, "Kopieren"),
                                        MenuEntry::predefined_item(PredefinedItem::Paste, "Einsetzen")}),
      MenuEntry::submenu("Darstellung", {MenuEntry::item("neu-laden", "Neu laden", "CmdOrCtrl+R")}),
      MenuEntry::submenu("Fenster",
                         {MenuEntry::predefined_item(PredefinedItem::CloseWindow, "Fenster schließen")}),
  }};
}

}  // namespace

int main() {
  auto context = config::build_app_context(config::program_assets());
  if (!context) {
    std::fprintf(stderr, "configuration failed: %s\n", context.error().c_str());
    // The same status that run() returns when the setup step fails.
    return 101;
  }
  auto backend = shell::gtk::make_gtk_backend();
  shell::Builder builder(*backend);
  builder.menu([](shell::AppHandle&) -> Expected<shell::Menu> { return demo_menu(); })
      .on_menu_event([](shell::AppHandle& app, std::string_view id) {
        std::fprintf(stderr, "menu event %.*s\n", int(id.size()), id.data());
        // Every menu event is logged, but only the reload item acts. It reloads the window
        // labelled "main" when one exists and ignores the result of eval.
        if (id != "neu-laden") return;
        if (auto main = app.webview_window("main")) (void)main->eval("window.location.reload()");
      })
      .invoke_handler([](shell::AppHandle&, shell::CommandRequest request) {
        // Any other command returns false. "resume" is resolved with a fixed setup-state JSON and
        // returns true.
        if (request.command() != "resume") return false;
        request.resolve(R"({"state":"setup"})");
        return true;
      })
      .setup([](shell::AppHandle& app) -> Status {
        shell::WindowBuilder window;
        window.label = "main";
        window.url = *url::parse("lurdek://localhost/index.html");
        window.title = "Lurdek AI";
        window.inner_size = shell::LogicalSize{1280, 860};
        window.min_inner_size = shell::LogicalSize{960, 640};
        window.center = true;
        auto built = app.build_window(std::move(window));
        if (!built) return unexpected(built.error());
        shell::TraySpec tray;
        tray.id = "lurdek-ai";
        tray.tooltip = "Lurdek AI";
        tray.icon = app.context().default_window_icon;
        tray.menu = {shell::MenuEntry::item("quit", "Lurdek AI beenden")};
        // app is captured by reference, and the quit item calls exit(0), which posts request_exit
        // to the main thread.
        tray.on_menu_event = [&app](shell::TrayIcon&, std::string_view id) {
          if (id == "quit") app.exit(0);
        };
        auto made = app.build_tray(std::move(tray));
        if (!made) return unexpected(made.error());
        return {};
      });
  auto app = builder.build(std::move(*context));
  if (!app) {
    std::fprintf(stderr, "Lurdek AI konnte nicht gestartet werden: %s\n", app.error().c_str());
    return 101;
  }
  // Returns the loop's exit code: 0 after SIGTERM or a quit item. Only Ready and Exit are logged;
  // ExitRequested passes unlogged.
  return (*app)->run([](shell::AppHandle&, const shell::RunEvent& event) {
    if (event.kind == shell::RunEventKind::Ready) std::fprintf(stderr, "demo ready\n");
    if (event.kind == shell::RunEventKind::Exit) std::fprintf(stderr, "demo exit\n");
  });
}

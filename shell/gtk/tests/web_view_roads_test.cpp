// A page's roads out of its view: JavaScript dialogs to the program's handler, window.open to the
// new-window handler (with a related view), and an attachment response to the download handler.
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gui_harness.hpp"
#include "lurdek/shell/common/paths.hpp"
#include "lurdek/shell/gtk/backend.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

using nlohmann::json;

// The page calls alert, confirm and both prompts one after another, opens the child, and then
// reports by navigating to report.test with the JSON in the path. alert returns undefined, which
// JSON.stringify leaves out, so the expected report has no alert key. The unanswered prompt yields
// null.
constexpr const char* kRoadsPage = R"HTML(<!doctype html><html><body><script>
function report(value) { location.href = 'http://report.test/' + encodeURIComponent(JSON.stringify(value)); }
window.addEventListener('load', function () {
  const results = {};
  results.alert = alert('Hallo\nWelt');
  results.confirm = confirm('Sicher?');
  results.prompt = prompt('Name?', 'vor');
  results.promptCancelled = prompt('Noch einmal?');
  results.opened = window.open('/child.html', '_blank', 'left=40,top=30,width=300,height=200') !== null;
  report(results);
});
</script></body></html>)HTML";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The loop exits only after all three awaited events have arrived, and the watchdog bounds the run
// if one of them never comes.
TEST(WebView, DialogsNewWindowsAndDownloadsReachTheirHandlers) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  LoopbackServer server({{"/roads.html", kRoadsPage},
                         {"/child.html", "<!doctype html><body>child</body>"},
                         {"/bericht.bin", "Inhalt des Berichts"}});
  // The handler sends the download here instead of to the download directory, so the finished path
  // shows whether its new destination was used.
  const auto target = std::filesystem::path(*common::home_dir()) / "gespeichert.bin";
  auto backend = make_gtk_backend();

  std::vector<std::string> dialogs;
  json report;
  std::vector<std::string> new_window_urls;
  std::vector<std::string> child_loads;
  std::vector<std::string> downloads;
  // handle is set first thing in setup, before any window is built, so it is in place when the
  // count reaches zero and exit(0) ends run().
  int pending = 3;  // the page's report, the child's load, the finished download
  AppHandle* handle = nullptr;
  auto one_done = [&] {
    if (--pending == 0) handle->exit(0);
  };

  Builder builder(*backend);
  builder.setup([&](AppHandle& app) -> Status {
    handle = &app;
    // The report arrives when the page navigates to report.test. The same view is then sent to the
    // attachment, whose response starts the download.
    auto window = main_window(server.url("/roads.html"), [&](const json& r) {
      report = r;
      // Then an attachment in the same view: its response becomes a download.
      (void)app.webview_window("main")->navigate(*url::parse(server.url("/bericht.bin")));
      one_done();
    });
    // The child is built related to the opening view and gets a fixed label and size. Its position
    // is not set here, yet the test expects 40,30, the left and top given to window.open.
    window.on_new_window = [&](const NewWindowRequest& request) -> NewWindowResponse {
      new_window_urls.push_back(request.url.href());
      WindowBuilder child;
      child.label = "ansicht-1";
      child.url = request.url;
      child.inner_size = LogicalSize{500, 400};
      child.related_view = request.opener;
      child.on_page_load = [&](WebViewWindow& w, const url::Url& page, PageLoadEvent event) {
        if (event != PageLoadEvent::Finished) return;
        auto at = w.outer_position();
        child_loads.push_back(w.label() + " " + page.href() + " at " +
                              (at ? std::to_string(at->x) + "," + std::to_string(at->y) : at.error()));
        one_done();
      };
      auto built = app.build_window(std::move(child));
      // A failed build is answered with a null window rather than an error.
      return NewWindowResponse{built ? *built : nullptr};
    };
    // A download reaches this handler twice: first DownloadRequested, where the destination may be
    // replaced, then DownloadFinished with its success flag and final path.
    window.on_download = std::make_shared<DownloadHandler>([&](WebViewWindow&, DownloadEvent& event) {
      if (auto* requested = std::get_if<DownloadRequested>(&event)) {
        downloads.push_back(
            "requested " + requested->url.href() + " " + requested->destination.filename().string() +
            " in Downloads: " + (requested->destination.parent_path() == *app.download_dir() ? "yes" : "no"));
        // Reserved as the program's handler does: an empty file WebKit must write over, not refuse.
        std::ofstream(target).close();
        // The expected "finished ok" line carries target's path, which shows that this replacement
        // took effect.
        requested->destination = target;
        return true;
      }
      const auto& finished = std::get<DownloadFinished>(event);
      downloads.push_back(std::string("finished ") + (finished.success ? "ok " : "failed ") +
                          (finished.path ? finished.path->string() : "-"));
      one_done();
      return true;
    });
    auto built = app.build_window(std::move(window));
    if (!built) return unexpected(built.error());
    // window.open from a load handler has no user gesture; the test lets it through.
    auto* view = dynamic_cast<ViewWindow*>(built->get())->web_view();
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view), TRUE);
    // The handler is set after the build, and its Status becomes setup's result. A dialog's kind
    // prints as a number: 0 for alert, 1 for confirm, 2 for prompt. A missing default prints "-";
    // the second prompt's default is present but empty, hence the trailing space.
    return (*built)->set_script_dialog_handler([&](WebViewWindow&, std::shared_ptr<ScriptDialog> dialog) {
      dialogs.push_back(std::to_string(int(dialog->kind())) + " " + dialog->message() + " " +
                        dialog->default_text().value_or("-"));
      // Answered later from the loop, as a native dialog would be.
      auto* held = new std::shared_ptr<ScriptDialog>(dialog);
      g_idle_add(
          [](gpointer data) -> gboolean {
            auto* dialog = static_cast<std::shared_ptr<ScriptDialog>*>(data);
            // Only the prompt whose default is "vor" gets "Otto", and the confirm gets true. The
            // alert and the second prompt are dropped unanswered, which gives null for
            // promptCancelled.
            if ((*dialog)->kind() == ScriptDialog::Kind::Prompt && (*dialog)->default_text() == "vor") {
              (*dialog)->answer(true, "Otto");
            } else if ((*dialog)->kind() == ScriptDialog::Kind::Confirm) {
              (*dialog)->answer(true);
            }
            delete dialog;  // an unanswered dialog is closed as cancelled
            return G_SOURCE_REMOVE;
          },
          held);
    });
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  // run() returns the code that one_done passed to exit.
  EXPECT_EQ((*app)->run({}), 0);

  EXPECT_EQ(dialogs,
            (std::vector<std::string>{"0 Hallo\nWelt -", "1 Sicher? -", "2 Name? vor", "2 Noch einmal? "}));
  EXPECT_EQ(report,
            (json{{"confirm", true}, {"prompt", "Otto"}, {"promptCancelled", nullptr}, {"opened", true}}));
  EXPECT_EQ(new_window_urls, (std::vector<std::string>{server.url("/child.html")}));
  EXPECT_EQ(child_loads, (std::vector<std::string>{"ansicht-1 " + server.url("/child.html") + " at 40,30"}));
  EXPECT_EQ(downloads, (std::vector<std::string>{
                           "requested " + server.url("/bericht.bin") + " bericht.bin in Downloads: yes",
                           "finished ok " + target.string()}));
  EXPECT_EQ(read_file(target), "Inhalt des Berichts");
  // No side file may remain next to target. symlink_status makes even a dangling link count as
  // one.
  for (const char* leftover : {"~", ".wkdownload", ".wkdownload~"}) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target.string() + leftover)))
        << leftover;
  }
}

}  // namespace
}  // namespace lurdek::shell::gtk::testing

/*
 * Tests handle_new_window through the on_new_window callback that attach_webview_handlers
 * installs: a page's request for a new window either gets a full view window labeled
 * "ansicht-<n>", is handed to the default browser, starts the browser sign-in or gets nothing.
 * OpenedStavrik builds the "main" window as the setup step does, and each test calls
 * request_new_window on it, then checks the response, the app's window list, opened_urls and
 * stderr. n comes from the global view_window_counter: a new window takes its current value and
 * the counter then grows, also when a build fails. Since earlier tests move the counter, labels
 * are predicted by reading it just before each request.
 */
#include "new_window_handler.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "webview_handlers.hpp"

namespace lurdek::app {
namespace {

using testing::FakeProgram;
using testing::parsed;
using testing::StderrCapture;

// The opened Stavrik's origin; other ports and schemes on the same host count as other origins.
constexpr const char* kStavrik = "https://firma.stavrik.lurdek.de";

// "main" on a page of the opened Stavrik, with the program's handlers, as the setup step builds it.
struct OpenedStavrik {
  FakeProgram program;
  // Handle to the built "main" window, looked up by label after the build.
  std::shared_ptr<shell::testing::FakeWindow> main;

  // opened=false skips set_allowed, leaving a program with no opened Stavrik while main is still
  // built at a Stavrik URL.
  explicit OpenedStavrik(bool opened = true) {
    if (opened) testing::set_allowed(*program.app, kStavrik, {"https://konto.stavrik.lurdek.de"});
    shell::WindowBuilder builder;
    builder.label = "main";
    builder.url = parsed("https://firma.stavrik.lurdek.de/app/");
    EXPECT_TRUE(program.app->build_window(attach_webview_handlers(std::move(builder), *program.app)));
    main = program.app->window("main");
  }
};

// Expected label of a window about to be made: counter plus offset. offset is unsigned, so -1
// wraps and the sum wraps back to counter-1; e.g. counter 7 yields "ansicht-6", the label of the
// window just made.
std::string next_label(std::uint64_t offset = 0) {
  return "ansicht-" + std::to_string(view_window_counter.load() + offset);
}

TEST(HandleNewWindow, OnlyPagesOfTheOpenedStavrikGetAWindow) {
  struct Case {
    std::string url;
    bool window;
    bool to_browser;  // the whole URL text handed to the default browser
  };
  // Only the exact opened origin gets a window; the extra allowed origin, about:blank and the
  // setup page are allowed but get none; foreign http(s), mailto and tel go whole to the browser;
  // file, javascript and data get nothing.
  const Case cases[] = {
      {"https://firma.stavrik.lurdek.de/akte/7?reiter=2#unten", true, false},
      {"https://firma.stavrik.lurdek.de:8443/akte", false, true},  // another origin
      {"http://firma.stavrik.lurdek.de/akte", false, true},
      {"https://konto.stavrik.lurdek.de/profil", false, false},  // Allow, yet no window
      {"about:blank", false, false},
      {"lurdek://localhost/index.html", false, false},
      {"https://fremd.example/seite?q=1", false, true},
      {"https://other.stavrik.lurdek.de/x", false, true},
      {"mailto:info@example.com?subject=Hallo", false, true},
      {"tel:+4930123456", false, true},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"data:text/html,<p>x</p>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    OpenedStavrik stavrik;
    // Read before the request, since building the window moves the counter.
    const std::string label = next_label();
    StderrCapture capture;
    const shell::NewWindowResponse response = stavrik.main->request_new_window(parsed(c.url));
    EXPECT_EQ(response.window != nullptr, c.window);
    // Two windows means main plus the new one.
    EXPECT_EQ(stavrik.program.app->webview_windows().size(), c.window ? 2u : 1u);
    const std::vector<std::string> browser =
        c.to_browser ? std::vector<std::string>{parsed(c.url).href()} : std::vector<std::string>{};
    EXPECT_EQ(stavrik.program.app->opened_urls(), browser);
    // A built window logs exactly one line under its label; every other outcome is silent.
    const std::vector<std::string> lines =
        c.window ? std::vector<std::string>{"Fenster " + label + ": Rückfragen eingerichtet"}
                 : std::vector<std::string>{};
    EXPECT_EQ(capture.messages(), lines);
    if (response.window) {
      EXPECT_EQ(response.window->label(), label);
      // The new window loads the full requested URL, query and fragment included.
      EXPECT_EQ(stavrik.program.app->window(label)->current_url()->href(), parsed(c.url).href());
    }
  }
}

TEST(HandleNewWindow, BuildsAFullViewWindowRelatedToItsOpener) {
  OpenedStavrik stavrik;
  const std::string label = next_label();
  // The page asks for 300 x 200 and no position.
  auto response = stavrik.main->request_new_window(parsed("https://firma.stavrik.lurdek.de/akte"),
                                                   shell::LogicalSize{300, 200}, std::nullopt);
  ASSERT_TRUE(response.window);
  auto view = stavrik.program.app->window(label);
  ASSERT_TRUE(view);
  const shell::WindowBuilder& builder = view->builder();
  EXPECT_EQ(builder.title, "Lurdek AI");
  ASSERT_TRUE(builder.inner_size);
  EXPECT_EQ(builder.inner_size->width, 1000);  // not the 300 x 200 the page asked for
  EXPECT_EQ(builder.inner_size->height, 800);
  EXPECT_FALSE(builder.position);  // the shell centres it
  EXPECT_FALSE(builder.center);
  EXPECT_TRUE(builder.visible);
  // The view shares its opener's related_view.
  EXPECT_EQ(builder.related_view, stavrik.main->related_view());
  EXPECT_TRUE(builder.on_page_load && builder.on_navigation && builder.on_new_window);
  // on_download must be set and also hold a callable target.
  EXPECT_TRUE(builder.on_download && *builder.on_download);
  EXPECT_TRUE(view->has_script_dialog_handler());

  // Its own handlers are the program's: its pages are logged under its label, it opens the next window
  // itself, and a page dialog becomes a native alert on it.
  StderrCapture capture;
  view->page_load(parsed("https://firma.stavrik.lurdek.de/akte?x=1"), shell::PageLoadEvent::Finished);
  EXPECT_FALSE(view->decide_navigation(parsed("https://fremd.example/")));
  // Requested from the view itself, proving the view carries its own on_new_window.
  auto second = view->request_new_window(parsed("https://firma.stavrik.lurdek.de/zwei"));
  ASSERT_TRUE(second.window);
  // After the view and this second window the counter is two past label, so next_label(-1) names
  // this second window.
  EXPECT_EQ(second.window->label(), next_label(-1));
  // A Confirm dialog is recorded as an alert on the view's own label and writes nothing to stderr,
  // as the expected lines show.
  view->script_dialog(shell::ScriptDialog::Kind::Confirm, "Wirklich?");
  ASSERT_EQ(stavrik.program.app->alerts().size(), 1u);
  EXPECT_EQ(stavrik.program.app->alerts()[0].window_label, label);
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                    "Fenster " + label + ": geladen https://firma.stavrik.lurdek.de/akte",
                                    "Navigation https://fremd.example/: OpenOutside",
                                    "Fenster " + second.window->label() + ": Rückfragen eingerichtet",
                                }));
}

TEST(HandleNewWindow, TakesTheRequestedPositionButNeverItsSize) {
  OpenedStavrik stavrik;
  const std::string label = next_label();
  // Requested size 1900 x 1400 is replaced by the fixed 1000 x 800; the position 120, 90 is kept.
  ASSERT_TRUE(stavrik.main
                  ->request_new_window(parsed("https://firma.stavrik.lurdek.de/a"),
                                       shell::LogicalSize{1900, 1400}, shell::LogicalPosition{120, 90})
                  .window);
  const shell::WindowBuilder& builder = stavrik.program.app->window(label)->builder();
  ASSERT_TRUE(builder.position && builder.inner_size);
  EXPECT_EQ(builder.position->x, 120);
  EXPECT_EQ(builder.position->y, 90);
  EXPECT_EQ(builder.inner_size->width, 1000);
  EXPECT_EQ(builder.inner_size->height, 800);
}

TEST(HandleNewWindow, NumbersAreNeverGivenOutTwice) {
  OpenedStavrik stavrik;
  const url::Url page = parsed("https://firma.stavrik.lurdek.de/akte");
  // n is the label number the next window will take.
  const std::uint64_t n = view_window_counter.load();
  auto label = [](std::uint64_t number) { return "ansicht-" + std::to_string(number); };
  auto one = stavrik.main->request_new_window(page);
  ASSERT_TRUE(one.window);
  EXPECT_EQ(one.window->label(), label(n));
  // A further window closes for good (it has no close rule of its own) …
  EXPECT_FALSE(stavrik.program.app->window(label(n))->request_close());
  EXPECT_FALSE(stavrik.program.app->window(label(n)));
  // … and its number is not used again; nor is the number of a window that could not be built.
  EXPECT_EQ(stavrik.main->request_new_window(page).window->label(), label(n + 1));
  // Makes only the next build fail; the failure writes no log line and sends nothing to the
  // browser.
  stavrik.program.app->fail_next_build("kein Bildschirm");
  StderrCapture capture;
  EXPECT_FALSE(stavrik.main->request_new_window(page).window);
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(stavrik.main->request_new_window(page).window->label(), label(n + 3));
  EXPECT_TRUE(stavrik.program.app->opened_urls().empty());
}

TEST(HandleNewWindow, BeforeAStavrikIsOpenedHttpsGoesToTheBrowser) {
  // main is still built, but without set_allowed the Stavrik URL is foreign here.
  OpenedStavrik stavrik(/*opened=*/false);
  const std::uint64_t before = view_window_counter.load();
  EXPECT_FALSE(stavrik.main->request_new_window(parsed("https://firma.stavrik.lurdek.de/akte")).window);
  EXPECT_EQ(stavrik.program.app->opened_urls(),
            std::vector<std::string>{"https://firma.stavrik.lurdek.de/akte"});
  // A request handed to the browser spends no window number.
  EXPECT_EQ(view_window_counter.load(), before);
}

// As browsers allow: one click lets a page open one window; the rest of that click's calls get nothing.
TEST(HandleNewWindow, OneRequestPerUserActivation) {
  OpenedStavrik stavrik;
  const url::Url page = parsed("https://firma.stavrik.lurdek.de/akte");
  const url::Url foreign = parsed("https://fremd.example/seite");
  // Each fresh_user_activation yields a new activation id; the first request carrying it uses it
  // up.
  const std::uint64_t click = shell::testing::FakeWindow::fresh_user_activation();
  ASSERT_TRUE(stavrik.main->request_new_window(page, std::nullopt, std::nullopt, click).window);
  for (int i = 0; i < 99; ++i) {
    EXPECT_FALSE(stavrik.main->request_new_window(page, std::nullopt, std::nullopt, click).window);
  }
  // A spent activation gets nothing, not even the browser for a foreign page, and a request with
  // no activation is also denied.
  EXPECT_FALSE(stavrik.main->request_new_window(foreign, std::nullopt, std::nullopt, click).window);
  EXPECT_FALSE(stavrik.main->request_new_window(page, std::nullopt, std::nullopt, std::nullopt).window);
  EXPECT_EQ(stavrik.program.app->webview_windows().size(), 2u);
  EXPECT_TRUE(stavrik.program.app->opened_urls().empty());

  // A later click may open again, also when its request goes to the browser; an older one may not.
  const std::uint64_t next = shell::testing::FakeWindow::fresh_user_activation();
  // A new activation handed to the browser also counts as its one request, so the page request
  // with the same activation right after gets no window.
  EXPECT_FALSE(stavrik.main->request_new_window(foreign, std::nullopt, std::nullopt, next).window);
  EXPECT_EQ(stavrik.program.app->opened_urls(), std::vector<std::string>{foreign.href()});
  EXPECT_FALSE(stavrik.main->request_new_window(page, std::nullopt, std::nullopt, next).window);
  EXPECT_FALSE(stavrik.main->request_new_window(page, std::nullopt, std::nullopt, click).window);
  EXPECT_EQ(stavrik.program.app->webview_windows().size(), 2u);
}

// window.open of the sign-in page: the browser sign-in starts, and no window is left empty for it.
TEST(HandleNewWindow, TheSignInPageStartsTheSignInWithoutAWindow) {
  OpenedStavrik stavrik;
  const std::uint64_t before = view_window_counter.load();
  StderrCapture capture;
  // A request for the sign-in page yields no window, spends no number and logs the start URL
  // without its query.
  EXPECT_FALSE(stavrik.main->request_new_window(parsed("https://firma.stavrik.lurdek.de/auth/login")).window);
  EXPECT_EQ(stavrik.program.app->webview_windows().size(), 1u);
  EXPECT_EQ(view_window_counter.load(), before);
  const auto opened = stavrik.program.app->opened_urls();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].starts_with("https://firma.stavrik.lurdek.de/auth/desktop/start?challenge="))
      << opened[0];
  EXPECT_EQ(
      capture.messages(),
      std::vector<std::string>{"Anmeldung im Browser: https://firma.stavrik.lurdek.de/auth/desktop/start"});
}

TEST(HandleNewWindow, ABrowserThatFailsStillDeniesTheWindow) {
  OpenedStavrik stavrik;
  // Even with the browser failing, the request gets no window and nothing is logged.
  stavrik.program.app->open_url_failure = "xdg-open fehlt";
  StderrCapture capture;
  EXPECT_FALSE(stavrik.main->request_new_window(parsed("https://fremd.example/")).window);
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(stavrik.program.app->webview_windows().size(), 1u);
}

}  // namespace
}  // namespace lurdek::app

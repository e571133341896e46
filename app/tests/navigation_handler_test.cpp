/*
 * Tests handle_navigation, which turns a target URL and an optional NavigationCause into a
 * NavigationAnswer. Along the way it logs one "Navigation <url>: <decision>" line and may hand the
 * URL to the default browser or start the browser sign-in. Every case builds a fresh FakeProgram,
 * runs allow_stavrik and captures stderr, then checks the answer, the captured lines and the fake
 * app's opened_urls. The logged URL is loggable_url of the target, which, as the first table
 * shows, keeps scheme, host and path but drops query and fragment. The last test goes through the
 * callbacks that attach_webview_handlers puts on a window, so window events reach this same
 * decision and logging.
 */
#include "navigation_handler.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "log.hpp"
#include "webview_handlers.hpp"

namespace lurdek::app {
namespace {

using testing::FakeProgram;
using testing::parsed;
using testing::StderrCapture;

// Registers the opened Stavrik origin plus one extra allowed origin, so both hosts get Allow; a
// program without this call (see WithoutAnOpenedStavrik…) treats the Stavrik host as foreign.
void allow_stavrik(shell::AppHandle& app) {
  testing::set_allowed(app, "https://firma.stavrik.lurdek.de", {"https://login.example.com"});
}

TEST(HandleNavigation, DecidesLogsAndActs) {
  struct Case {
    std::string target;
    bool loads;
    std::string line;
    bool opened;  // handed whole to the default browser
  };
  // Each row pairs a target with its answer, its exact log line and whether the browser gets it;
  // e.g. ".../app/start?token=geheim#teil" is logged as ".../app/start", so query and fragment
  // never reach the log, while an opened URL is the full href.
  const Case cases[] = {
      {"https://firma.stavrik.lurdek.de/app/start?token=geheim#teil", true,
       "Navigation https://firma.stavrik.lurdek.de/app/start: Allow", false},
      {"https://login.example.com/sso?state=x", true, "Navigation https://login.example.com/sso: Allow",
       false},
      {"lurdek://localhost/index.html", true, "Navigation lurdek://localhost/index.html: Allow", false},
      {"about:blank", true, "Navigation about:blank: Allow", false},
      {"https://example.com/seite?q=1#oben", false, "Navigation https://example.com/seite: OpenOutside",
       true},
      {"mailto:info@example.com?subject=Hallo", false, "Navigation mailto:info@example.com: OpenOutside",
       true},
      {"file:///etc/passwd", false, "Navigation file:///etc/passwd: Block", false},
      {"javascript:alert(1)", false, "Navigation javascript:alert(1): Block", false},
  };
  // A new program and capture per row keep one row's opened URLs and log lines out of the next
  // row's checks.
  for (const Case& c : cases) {
    FakeProgram program;
    allow_stavrik(*program.app);
    StderrCapture capture;
    // The two-argument call uses the default cause; only Load counts as loading, so Refuse and any
    // other answer both compare as false.
    EXPECT_EQ(handle_navigation(*program.app, parsed(c.target)) == shell::NavigationAnswer::Load, c.loads)
        << c.target;
    EXPECT_EQ(capture.messages(), std::vector<std::string>{c.line}) << c.target;
    // The expected browser URL is the parsed href, i.e. the whole normalized URL with query and
    // fragment, not the shorter logged form.
    const std::vector<std::string> opened =
        c.opened ? std::vector<std::string>{parsed(c.target).href()} : std::vector<std::string>{};
    EXPECT_EQ(program.app->opened_urls(), opened) << c.target;
  }
}

// The page's own frame follows the rule with or without a gesture, and through a server's redirect;
// a frame never leaves the window nor starts a sign-in, not even after a click inside it.
TEST(HandleNavigation, OnlyThePagesOwnFrameLeavesTheWindow) {
  // The braces fill NavigationCause in member order: the first flag is the user gesture (set on
  // its own at 146), the second is the one set in the *_redirect causes, and the third says whose
  // frame it is.
  const shell::NavigationCause page_script{false, false, shell::FrameOf::Page};
  const shell::NavigationCause page_redirect{false, true, shell::FrameOf::Page};
  const shell::NavigationCause frame{false, false, shell::FrameOf::Frame};
  const shell::NavigationCause frame_click{true, false, shell::FrameOf::Frame};
  const shell::NavigationCause frame_redirect{false, true, shell::FrameOf::Frame};
  const std::string foreign = "https://fremd.example/werbung?i=1";
  const std::string sign_in = "https://firma.stavrik.lurdek.de/auth/login";
  // Only a prefix is compared for sign-in, because the challenge value after "challenge=" differs
  // from call to call.
  const std::string start = "https://firma.stavrik.lurdek.de/auth/desktop/start?challenge=";
  struct Case {
    std::string target;
    shell::NavigationCause cause;
    bool loads;
    std::string decision;       // the name in the log line
    std::string opened_prefix;  // empty: the browser gets nothing
  };
  // Page rows follow the rule whatever the flags; Frame rows with a target that would leave the
  // window or start a sign-in become Block even with a click, while targets the rule allows still
  // load in a frame.
  const Case cases[] = {
      {foreign, page_script, false, "OpenOutside", foreign},
      {foreign, page_redirect, false, "OpenOutside", foreign},
      {foreign, shell::user_navigation, false, "OpenOutside", foreign},
      {"mailto:info@example.com", page_script, false, "OpenOutside", "mailto:info@example.com"},
      {sign_in, page_script, false, "SignIn", start},
      {sign_in, page_redirect, false, "SignIn", start},
      {sign_in, shell::user_navigation, false, "SignIn", start},
      {foreign, frame, false, "Block", ""},
      {foreign, frame_click, false, "Block", ""},
      {foreign, frame_redirect, false, "Block", ""},
      {"mailto:info@example.com", frame_click, false, "Block", ""},
      {"tel:+4930123", frame, false, "Block", ""},
      {sign_in, frame, false, "Block", ""},
      {sign_in, frame_redirect, false, "Block", ""},
      {"https://firma.stavrik.lurdek.de/app/eingebettet", frame, true, "Allow",
       ""},  // the Stavrik's own frames
      {"https://login.example.com/sso", frame_redirect, true, "Allow", ""},
      {"file:///etc/passwd", page_script, false, "Block", ""},
  };
  for (const Case& c : cases) {
    // The same target appears under several causes, so the trace names page or frame to tell the
    // failing row apart.
    SCOPED_TRACE(c.target + (c.cause.frame == shell::FrameOf::Page ? " (page)" : " (frame)"));
    FakeProgram program;
    allow_stavrik(*program.app);
    StderrCapture capture;
    EXPECT_EQ(handle_navigation(*program.app, parsed(c.target), c.cause) == shell::NavigationAnswer::Load,
              c.loads);
    const auto opened = program.app->opened_urls();
    if (c.opened_prefix.empty()) {
      // The streamed message is built only when the check fails, i.e. when opened is non-empty, so
      // front() never runs on an empty vector.
      EXPECT_TRUE(opened.empty()) << "opened " << opened.front();
    } else {
      // ASSERT ends this row before opened[0] is read if the browser got nothing or more than one
      // URL.
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_TRUE(opened[0].starts_with(c.opened_prefix)) << opened[0];
    }
    const auto messages = capture.messages();
    // Only the first line is compared; any later lines a decision may write are not checked here.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Navigation " + loggable_url(parsed(c.target)) + ": " + c.decision);
  }
}

// Whose frame it is matters only where the rule would leave the window; there an unknown frame is
// first found out, with nothing logged or opened meanwhile.
TEST(HandleNavigation, AnUnknownFrameIsAskedForOnlyWhereItMatters) {
  // FrameOf::Unknown with no gesture and no other flag set, used for every row.
  const shell::NavigationCause unknown{false, false, shell::FrameOf::Unknown};
  struct Case {
    std::string target;
    shell::NavigationAnswer answer;
  };
  // AskWhoseFrame appears just for targets whose page rule would open outside or sign in; targets
  // that load or are refused anyway are decided at once.
  const Case cases[] = {
      {"https://fremd.example/pfad", shell::NavigationAnswer::AskWhoseFrame},
      {"https://firma.stavrik.lurdek.de/auth/login", shell::NavigationAnswer::AskWhoseFrame},
      {"mailto:info@example.com", shell::NavigationAnswer::AskWhoseFrame},
      {"https://firma.stavrik.lurdek.de/app/", shell::NavigationAnswer::Load},
      {"about:blank", shell::NavigationAnswer::Load},
      {"javascript:alert(1)", shell::NavigationAnswer::Refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    FakeProgram program;
    allow_stavrik(*program.app);
    StderrCapture capture;
    EXPECT_EQ(handle_navigation(*program.app, parsed(c.target), unknown), c.answer);
    EXPECT_TRUE(program.app->opened_urls().empty());
    // Asking defers the decision, so it logs nothing; every decided row writes its line, making
    // emptiness exactly equal to asking.
    EXPECT_EQ(capture.messages().empty(), c.answer == shell::NavigationAnswer::AskWhoseFrame);
  }
}

// The setup page opens the Stavrik again when it loads: a history move back onto a local page goes
// there only as the user's own Back; a page's script stays where it is. Other history moves follow the rule.
TEST(HandleNavigation, OnlyTheUsersHistoryMoveReturnsToTheSetupPage) {
  // script_back is a page navigation with the history flag set and no gesture.
  shell::NavigationCause script_back{false, false, shell::FrameOf::Page};
  script_back.history = true;
  // user_back is copied from script_back and differs only in user_gesture, so each pair of rows
  // isolates that one flag.
  shell::NavigationCause user_back = script_back;
  user_back.user_gesture = true;
  const std::string setup = "lurdek://localhost/index.html";
  const std::string stavrik = "https://firma.stavrik.lurdek.de/app/";
  struct Case {
    std::string target;
    shell::NavigationCause cause;
    bool loads;
    std::string decision;
  };
  // Only the setup target depends on who moved: script history Block, user history Allow, and a
  // plain non-history load Allow; other targets get their usual rule.
  const Case cases[] = {
      {setup, script_back, false, "Block"},
      {setup, user_back, true, "Allow"},
      {setup, shell::NavigationCause{false, false, shell::FrameOf::Page}, true,
       "Allow"},  // the program's own load
      {stavrik, script_back, true, "Allow"},
      {"https://fremd.example/pfad", script_back, false, "OpenOutside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + (c.cause.user_gesture ? " (user)" : " (script)"));
    FakeProgram program;
    allow_stavrik(*program.app);
    StderrCapture capture;
    EXPECT_EQ(handle_navigation(*program.app, parsed(c.target), c.cause) == shell::NavigationAnswer::Load,
              c.loads);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Navigation " + loggable_url(parsed(c.target)) + ": " + c.decision});
  }
}

TEST(HandleNavigation, FortyForeignFramesOpenNothingAndOneClickOpensOnce) {
  FakeProgram program;
  allow_stavrik(*program.app);
  StderrCapture capture;
  // With two values given, the frame member keeps its default; each of these 40 calls is refused
  // and none reaches the browser.
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(handle_navigation(*program.app, parsed("https://fremd.example/rahmen?n=" + std::to_string(i)),
                                shell::NavigationCause{false, false}),
              shell::NavigationAnswer::Refuse);
  }
  EXPECT_TRUE(program.app->opened_urls().empty());
  // One user_navigation to a foreign link still answers Refuse but opens that exact URL once.
  EXPECT_EQ(handle_navigation(*program.app, parsed("https://fremd.example/link"), shell::user_navigation),
            shell::NavigationAnswer::Refuse);
  EXPECT_EQ(program.app->opened_urls(), std::vector<std::string>{"https://fremd.example/link"});
}

// allow_stavrik is not called, so the Stavrik host counts as foreign and is handed outside.
TEST(HandleNavigation, WithoutAnOpenedStavrikItsPagesGoToTheBrowser) {
  FakeProgram program;
  StderrCapture capture;
  EXPECT_EQ(handle_navigation(*program.app, parsed("https://firma.stavrik.lurdek.de/")),
            shell::NavigationAnswer::Refuse);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Navigation https://firma.stavrik.lurdek.de/: OpenOutside"});
}

TEST(HandleNavigation, BrowserFailureStillRefusesSilently) {
  FakeProgram program;
  // Makes the fake browser fail; the answer stays Refuse and no line beyond the decision is
  // written.
  program.app->open_url_failure = "xdg-open fehlt";
  StderrCapture capture;
  EXPECT_EQ(handle_navigation(*program.app, parsed("https://example.com/")), shell::NavigationAnswer::Refuse);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Navigation https://example.com/: OpenOutside"});
}

TEST(WebViewHandlers, AttachedHandlersLogPageLoadsAndDecideNavigations) {
  FakeProgram program;
  allow_stavrik(*program.app);
  shell::WindowBuilder builder;
  builder.label = "ansicht-2";
  builder.url = parsed("https://firma.stavrik.lurdek.de/");
  // attach_webview_handlers returns the builder with the program's callbacks set; the window is
  // then looked up by its label.
  ASSERT_TRUE(program.app->build_window(attach_webview_handlers(std::move(builder), *program.app)));
  auto window = program.app->window("ansicht-2");
  // Capture starts after the build, so only the events below are compared.
  StderrCapture capture;

  const url::Url page = parsed("https://firma.stavrik.lurdek.de/akte?code=abc#x");
  window->page_load(page, shell::PageLoadEvent::Started);
  window->page_load(page, shell::PageLoadEvent::Finished);
  window->page_load(parsed("about:blank"), shell::PageLoadEvent::Finished);
  // decide_navigation reports a boolean: false here because the foreign target is handed to the
  // browser instead of loaded.
  EXPECT_FALSE(window->decide_navigation(parsed("https://example.com/")));

  // Page loads log "lädt" for Started and "geladen" for Finished under the window label, with the
  // query and fragment dropped like navigation lines.
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                    "Fenster ansicht-2: lädt https://firma.stavrik.lurdek.de/akte",
                                    "Fenster ansicht-2: geladen https://firma.stavrik.lurdek.de/akte",
                                    "Fenster ansicht-2: geladen about:blank",
                                    "Navigation https://example.com/: OpenOutside",
                                }));
  EXPECT_EQ(program.app->opened_urls(), std::vector<std::string>{"https://example.com/"});
}

}  // namespace
}  // namespace lurdek::app

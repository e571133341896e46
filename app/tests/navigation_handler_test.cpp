#include "navigation_handler.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "webview_handlers.hpp"

namespace lurdek::app {
namespace {

using testing::FakeProgram;
using testing::parsed;
using testing::StderrCapture;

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
  for (const Case& c : cases) {
    FakeProgram program;
    allow_stavrik(*program.app);
    StderrCapture capture;
    EXPECT_EQ(handle_navigation(*program.app, parsed(c.target)), c.loads) << c.target;
    EXPECT_EQ(capture.messages(), std::vector<std::string>{c.line}) << c.target;
    const std::vector<std::string> opened =
        c.opened ? std::vector<std::string>{parsed(c.target).href()} : std::vector<std::string>{};
    EXPECT_EQ(program.app->opened_urls(), opened) << c.target;
  }
}

// A frame's navigation (an iframe's source) comes without a user gesture: it never opens the browser.
TEST(HandleNavigation, OnlyTheUsersNavigationOpensTheBrowser) {
  const shell::NavigationCause frame{false, false};
  const shell::NavigationCause redirect{false, true};
  struct Case {
    std::string target;
    shell::NavigationCause cause;
    bool loads;
    std::string opened_prefix;  // empty: the browser gets nothing
  };
  const Case cases[] = {
      {"https://fremd.example/werbung?i=1", frame, false, ""},
      {"https://fremd.example/werbung?i=1", redirect, false, ""},
      {"mailto:info@example.com", frame, false, ""},
      {"tel:+4930123", frame, false, ""},
      {"https://fremd.example/werbung?i=1", shell::user_navigation, false,
       "https://fremd.example/werbung?i=1"},
      {"https://firma.stavrik.lurdek.de/auth/login", frame, false, ""},
      {"https://firma.stavrik.lurdek.de/auth/login", redirect, false,
       "https://firma.stavrik.lurdek.de/auth/desktop/start?challenge="},
      {"https://firma.stavrik.lurdek.de/auth/login", shell::user_navigation, false,
       "https://firma.stavrik.lurdek.de/auth/desktop/start?challenge="},
      {"https://firma.stavrik.lurdek.de/app/eingebettet", frame, true, ""},  // the Stavrik's own frames load
  };
  for (const Case& c : cases) {
    FakeProgram program;
    allow_stavrik(*program.app);
    StderrCapture capture;
    EXPECT_EQ(handle_navigation(*program.app, parsed(c.target), c.cause), c.loads) << c.target;
    const auto opened = program.app->opened_urls();
    if (c.opened_prefix.empty()) {
      EXPECT_TRUE(opened.empty()) << c.target << " opened " << opened.front();
    } else {
      ASSERT_EQ(opened.size(), 1u) << c.target;
      EXPECT_TRUE(opened[0].starts_with(c.opened_prefix)) << opened[0];
    }
    EXPECT_FALSE(capture.messages().empty()) << "no navigation line for " << c.target;
  }
}

TEST(HandleNavigation, FortyForeignFramesOpenNothingAndOneClickOpensOnce) {
  FakeProgram program;
  allow_stavrik(*program.app);
  StderrCapture capture;
  for (int i = 0; i < 40; ++i) {
    EXPECT_FALSE(handle_navigation(*program.app,
                                   parsed("https://fremd.example/rahmen?n=" + std::to_string(i)),
                                   shell::NavigationCause{false, false}));
  }
  EXPECT_TRUE(program.app->opened_urls().empty());
  EXPECT_FALSE(handle_navigation(*program.app, parsed("https://fremd.example/link"), shell::user_navigation));
  EXPECT_EQ(program.app->opened_urls(), std::vector<std::string>{"https://fremd.example/link"});
}

TEST(HandleNavigation, WithoutAnOpenedStavrikItsPagesGoToTheBrowser) {
  FakeProgram program;
  StderrCapture capture;
  EXPECT_FALSE(handle_navigation(*program.app, parsed("https://firma.stavrik.lurdek.de/")));
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Navigation https://firma.stavrik.lurdek.de/: OpenOutside"});
}

TEST(HandleNavigation, BrowserFailureStillRefusesSilently) {
  FakeProgram program;
  program.app->open_url_failure = "xdg-open fehlt";
  StderrCapture capture;
  EXPECT_FALSE(handle_navigation(*program.app, parsed("https://example.com/")));
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Navigation https://example.com/: OpenOutside"});
}

TEST(WebViewHandlers, AttachedHandlersLogPageLoadsAndDecideNavigations) {
  FakeProgram program;
  allow_stavrik(*program.app);
  shell::WindowBuilder builder;
  builder.label = "ansicht-2";
  builder.url = parsed("https://firma.stavrik.lurdek.de/");
  ASSERT_TRUE(program.app->build_window(attach_webview_handlers(std::move(builder), *program.app)));
  auto window = program.app->window("ansicht-2");
  StderrCapture capture;

  const url::Url page = parsed("https://firma.stavrik.lurdek.de/akte?code=abc#x");
  window->page_load(page, shell::PageLoadEvent::Started);
  window->page_load(page, shell::PageLoadEvent::Finished);
  window->page_load(parsed("about:blank"), shell::PageLoadEvent::Finished);
  EXPECT_FALSE(window->decide_navigation(parsed("https://example.com/")));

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

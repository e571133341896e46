// The page bridge in a real web view: local pages reach the dispatcher, remote pages reach nothing,
// and the packed pages are out of remote pages' reach.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "gui_harness.hpp"
#include "lurdek/config/permissions.hpp"
#include "lurdek/shell/gtk/backend.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

using nlohmann::json;

// Prepended to each test script. report carries its value out by navigating to a report.test URL
// with the JSON encoded in the path. attempt turns each invoke into a plain object, and on
// rejection it records the text and whether the rejected value was a string.
constexpr const char* kReportScript = R"JS(
function report(value) { location.href = 'http://report.test/' + encodeURIComponent(JSON.stringify(value)); }
async function attempt(cmd, args) {
  try { return {ok: true, value: await window.__LURDEK__.core.invoke(cmd, args)}; }
  catch (e) { return {ok: false, text: String(e), isString: typeof e === 'string'}; }
}
)JS";

// A packed page whose inline script must be refused by the served policy.
constexpr const char* kLocalPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><script src="test.js"></script></head>
<body><script>window.inlineRan = true;</script>
<script nonce="{{script-nonce}}">window.nonceRan = true;</script></body></html>)HTML";

// Runs after load and awaits each call in turn. Because the calls go out in a fixed sequence, the
// test can match the dispatched log exactly. The securitypolicyviolation listener keeps the
// violation raised by the page's plain inline script.
constexpr const char* kLocalScript = R"JS(
document.addEventListener('securitypolicyviolation', function (e) {
  window.violation = {directive: e.effectiveDirective, policy: e.originalPolicy};
});
window.addEventListener('load', async function () {
  const results = {};
  results.echo = await attempt('echo', {n: 41});
  results.fail = await attempt('fail', {});
  results.unknown = await attempt('nosuch', {});
  results.name = await attempt('app.name', {});
  results.visible = await attempt('window.is_visible', {});
  results.facility = await attempt('autostart.is_enabled', {});
  results.grantedMissing = await attempt('menu.new', {});
  results.ungranted = await attempt('window.set_title', {title: 'x'});
  // Over the message limit: refused at once, and a hand-made relay event is dropped unread.
  const began = Date.now();
  results.huge = await attempt('echo', {big: 'x'.repeat(2 * 1024 * 1024)});
  results.hugeMs = Date.now() - began;
  document.dispatchEvent(new CustomEvent('lurdek-invoke',
      {detail: JSON.stringify({id: 1e9, cmd: 'echo', args: {big: 'y'.repeat(2 * 1024 * 1024)}})}));
  results.afterHuge = await attempt('echo', {n: 1});
  results.frozen = Object.isFrozen(window.__LURDEK__) && Object.isFrozen(window.__LURDEK__.core);
  results.interfaces = Object.keys(window.__LURDEK__);
  results.handlerHidden = !(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lurdek);
  results.inlineRan = window.inlineRan === true;
  results.nonceRan = window.nonceRan === true;
  results.violation = window.violation || null;
  results.origin = location.origin;
  report(results);
});
)JS";

// The policy with its per-response nonce sources taken out.
std::string without_nonces(std::string policy) {
  // Removes each nonce source together with its leading space. Each response carries its own
  // nonce, so only after stripping can the policy the page saw be compared with the one served to
  // the test.
  return std::regex_replace(policy, std::regex(" 'nonce-[A-Za-z0-9+/=]+'"), "");
}

// Each call that reaches the handler is logged as "command args-json" into dispatched, which is
// captured by reference and must outlive the run. Returning true means the handler answered.
// Returning false leaves the command unanswered, and the local test expects that to reach the page
// as not_found_error.
Builder& answer_test_commands(Builder& builder, std::vector<std::string>& dispatched) {
  return builder.invoke_handler([&dispatched](AppHandle&, CommandRequest request) {
    dispatched.push_back(request.command() + " " + request.args().dump());
    if (request.command() == "echo") {
      // value("n", 0) gives 0 when n is absent. For echo {n:41} the answer is {got:42}.
      request.resolve(json{{"got", request.args().value("n", 0) + 1}}.dump());
      return true;
    }
    if (request.command() == "fail") {
      request.reject("Kaputt.");
      return true;
    }
    if (request.command() == "resume") {
      // resume answers the JSON text null. It is the command the remote-page tests send, so any
      // resume that got through from them would show up in dispatched.
      request.resolve("null");
      return true;
    }
    return false;
  });
}

TEST(Bridge, LocalPageReachesTheDispatcherUnderTheServedPolicy) {
  start_watchdog(60);
  // The page loads test.js from its own origin, which the served policy allows. Its plain inline
  // script has no nonce and must be refused.
  TestAssets assets({{"/index.html", kLocalPage}, {"/test.js", std::string(kReportScript) + kLocalScript}});
  auto backend = make_gtk_backend();
  std::vector<std::string> dispatched;
  json report;
  Builder builder(*backend);
  // The report callback ends the loop with 0, so run returns only after the page has reported.
  answer_test_commands(builder, dispatched).setup([&](AppHandle& app) -> Status {
    auto built = app.build_window(main_window("lurdek://localhost/index.html", [&](const json& r) {
      report = r;
      app.exit(0);
    }));
    if (!built) return unexpected(built.error());
    return {};
  });
  auto context = test_context(assets);
  // The served policy is read from the context before build moves it away. Its nonces are stripped
  // because the page's own response carries a fresh one.
  const auto served = config::serve_page(context, "/index.html");
  ASSERT_TRUE(served.has_value());
  const std::string served_policy = without_nonces(served->policy);
  auto app = builder.build(std::move(context));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ((*app)->run({}), 0);

  EXPECT_EQ(report["echo"], (json{{"ok", true}, {"value", {{"got", 42}}}}));
  EXPECT_EQ(report["fail"], (json{{"ok", false}, {"text", "Kaputt."}, {"isString", true}}));
  // nosuch does reach the handler, as the dispatched log shows. The handler declines it, so the
  // page gets not found.
  EXPECT_EQ(report["unknown"]["text"], config::not_found_error("nosuch"));
  EXPECT_EQ(report["name"], (json{{"ok", true}, {"value", "Lurdek AI"}}));
  EXPECT_EQ(report["visible"], (json{{"ok", true}, {"value", true}}));
  // autostart.is_enabled is refused by permission before any handler runs, although the autostart
  // interface itself is exposed to the page.
  EXPECT_EQ(report["facility"]["text"], config::not_allowed_error("autostart.is_enabled"));
  // Granted by the tables but not offered by this shell; and offered nowhere by default.
  EXPECT_EQ(report["grantedMissing"]["text"], config::not_found_error("menu.new"));
  EXPECT_EQ(report["ungranted"]["text"], config::not_allowed_error("window.set_title"));
  // The 2 MiB call fails at once with a string error, in under a second by hugeMs. The later echo
  // answering got 2 shows the bridge still works after both the refused call and the hand-made
  // relay event.
  EXPECT_EQ(report["huge"], (json{{"ok", false}, {"text", "bridge call too large"}, {"isString", true}}));
  EXPECT_LT(report["hugeMs"].get<int>(), 1000);
  EXPECT_EQ(report["afterHuge"], (json{{"ok", true}, {"value", {{"got", 2}}}}));
  EXPECT_EQ(report["origin"], "lurdek://localhost");  // a tuple origin, which the relay stamps
  EXPECT_EQ(report["frozen"], true);
  // The interface keys appear in the configured order, with core first.
  EXPECT_EQ(report["interfaces"], (json{"core", "autostart", "deepLink", "opener", "windowState"}));
  EXPECT_EQ(report["handlerHidden"], true);
  EXPECT_EQ(report["inlineRan"], false);
  // The nonce the policy names is the one filled into the served body.
  EXPECT_EQ(report["nonceRan"], true);
  EXPECT_EQ(report["violation"]["directive"], "script-src-elem");
  const std::string policy = report["violation"].value("policy", "");
  EXPECT_EQ(without_nonces(policy), served_policy);
  EXPECT_NE(policy.find("script-src 'self' 'nonce-"), std::string::npos) << policy;
  // The shell's own and refused commands never reach the program.
  EXPECT_EQ(dispatched,
            (std::vector<std::string>{"echo {\"n\":41}", "fail {}", "nosuch {}", "echo {\"n\":1}"}));
}

// A remote page: its calls are refused, and it can neither fetch, frame nor navigate to the packed pages.
constexpr const char* kRemotePage =
    R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
%REPORT%
window.addEventListener('load', async function () {
  const results = {hasBridge: !!window.__LURDEK__};
  results.resume = await attempt('resume', {from: 'remote'});
  results.name = await attempt('app.name', {});
  results.menu = await attempt('menu.new', {});
  results.tray = await attempt('tray.new', {});
  try { const r = await fetch('lurdek://localhost/index.html'); results.fetch = 'status ' + r.status; }
  catch (e) { results.fetch = 'refused'; }
  const frame = document.createElement('iframe');
  frame.src = 'lurdek://localhost/index.html';
  document.body.appendChild(frame);
  await new Promise(function (done) { setTimeout(done, 1500); });
  report(results);
});
</script></body></html>)HTML";

constexpr const char* kNavigatingPage = R"HTML(<!doctype html><html><body><script>
%REPORT%
window.addEventListener('load', function () {
  location.href = 'lurdek://localhost/index.html';
  setTimeout(function () { report({still: location.href}); }, 1500);
});
</script></body></html>)HTML";

// Replaces the first eight-character %REPORT% marker with the report script. The page must contain
// the marker: find would otherwise return npos, and replace throws for a position past the end.
std::string with_report_script(std::string page) {
  page.replace(page.find("%REPORT%"), 8, kReportScript);
  return page;
}

// The first report comes from remote.html, and its callback sends the window to nav.html. The
// report from nav.html ends the loop, so exactly two reports are expected.
TEST(Bridge, RemotePageIsRefusedAndCannotReachThePackedPages) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", std::string("<!doctype html><script src=\"test.js\"></script>")},
                     {"/test.js", std::string(kReportScript) + "report({local: location.href});"}});
  LoopbackServer server({{"/remote.html", with_report_script(kRemotePage)},
                         {"/nav.html", with_report_script(kNavigatingPage)}});
  auto backend = make_gtk_backend();
  std::vector<std::string> dispatched;
  std::vector<json> reports;
  std::vector<std::string> loads;
  Builder builder(*backend);
  answer_test_commands(builder, dispatched).setup([&](AppHandle& app) -> Status {
    auto window = main_window(server.url("/remote.html"), [&](const json& r) {
      reports.push_back(r);
      if (reports.size() == 1) {
        (void)app.webview_window("main")->navigate(*url::parse(server.url("/nav.html")));
      } else {
        app.exit(0);
      }
    });
    // Records each page whose load started. The expected list holds only the two loopback pages,
    // so neither the frame nor nav.html's jump to the packed page started a load in the window.
    window.on_page_load = [&](WebViewWindow&, const url::Url& page, PageLoadEvent event) {
      if (event == PageLoadEvent::Started) loads.push_back(page.href());
    };
    auto built = app.build_window(std::move(window));
    if (!built) return unexpected(built.error());
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ((*app)->run({}), 0);

  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["hasBridge"], true);
  // The bridge object is still injected (hasBridge true), but every command is refused as not
  // allowed. That holds for resume, which the handler answers, for app.name, and for commands this
  // shell does not offer, so a remote page cannot tell them apart.
  EXPECT_EQ(reports[0]["resume"]["text"], config::not_allowed_error("resume"));
  EXPECT_EQ(reports[0]["name"]["text"], config::not_allowed_error("app.name"));
  EXPECT_EQ(reports[0]["menu"]["text"], config::not_allowed_error("menu.new"));
  EXPECT_EQ(reports[0]["tray"]["text"], config::not_allowed_error("tray.new"));
  EXPECT_EQ(reports[0]["fetch"], "refused");
  // Had the packed page loaded in the frame or the window, its script would have reported "local".
  for (const auto& report : reports) EXPECT_FALSE(report.contains("local")) << report;
  // nav.html's navigation to the packed page was blocked, so 1.5 s later its location is still
  // nav.html.
  EXPECT_EQ(reports[1]["still"], server.url("/nav.html"));
  EXPECT_TRUE(dispatched.empty());
  EXPECT_EQ(loads, (std::vector<std::string>{server.url("/remote.html"), server.url("/nav.html")}));
}

// A remote page that calls without pause while the window switches between it and a local page.
constexpr const char* kSpammingPage = R"HTML(<!doctype html><html><head><script>
function call() { window.__LURDEK__.core.invoke('resume', {from: 'remote'}).catch(function () {}); }
call();
setInterval(call, 0);
window.addEventListener('pagehide', function () { for (let i = 0; i < 50; ++i) call(); });
window.addEventListener('beforeunload', function () { for (let i = 0; i < 50; ++i) call(); });
</script></head><body>remote</body></html>)HTML";

// Each round loads spam.html and then, 150 ms after it finishes, switches to the local page. The
// local page's resume call reports, and the report callback sends the window back to spam.html.
// The sixth local report ends the loop.
TEST(Bridge, RemoteCallsStayRefusedWhileTheWindowSwitchesPages) {
  start_watchdog(90);
  TestAssets assets({{"/index.html", std::string("<!doctype html><script src=\"test.js\"></script>")},
                     {"/test.js", std::string(kReportScript) + R"JS(
window.__LURDEK__.core.invoke('resume', {from: 'local'}).then(function () { report({local: true}); });
)JS"}});
  LoopbackServer server({{"/spam.html", kSpammingPage}});
  auto backend = make_gtk_backend();
  std::vector<std::string> dispatched;
  int local_loads = 0;
  constexpr int kRounds = 6;
  Builder builder(*backend);
  answer_test_commands(builder, dispatched).setup([&](AppHandle& app) -> Status {
    auto window = main_window(server.url("/spam.html"), [&](const json&) {
      // local_loads counts local reports. On the sixth report the loop exits instead of navigating
      // back.
      if (++local_loads == kRounds) {
        app.exit(0);
        return;
      }
      (void)app.webview_window("main")->navigate(*url::parse(server.url("/spam.html")));
    });
    // Each spamming page is left for the local page after a moment, while its calls are in flight.
    window.on_page_load = [&](WebViewWindow& w, const url::Url& page, PageLoadEvent event) {
      // Only finished http loads schedule the switch. The local page's own loads finish under the
      // lurdek scheme and must not bounce the window back.
      if (event != PageLoadEvent::Finished || page.scheme() != "http") return;
      // A one-shot 150 ms timer moves to the local page while the spam page's calls are still in
      // flight. Returning G_SOURCE_REMOVE keeps it from repeating.
      g_timeout_add(
          150,
          [](gpointer data) -> gboolean {
            (void)static_cast<WebViewWindow*>(data)->navigate(*url::parse("lurdek://localhost/index.html"));
            return G_SOURCE_REMOVE;
          },
          &w);
    };
    auto built = app.build_window(std::move(window));
    if (!built) return unexpected(built.error());
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ((*app)->run({}), 0);

  EXPECT_EQ(local_loads, kRounds);
  // Every dispatch is the local page's resume. None of the remote calls, including the bursts sent
  // on pagehide and beforeunload as the page is left, was taken as a local call.
  EXPECT_EQ(dispatched, std::vector<std::string>(kRounds, "resume {\"from\":\"local\"}"));
}

}  // namespace
}  // namespace lurdek::shell::gtk::testing

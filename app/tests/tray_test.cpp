/*
 * Tests the tray icon. build_tray creates the icon with its menu and its initial autostart mark,
 * handle_tray_menu acts on menu ids, handle_tray_icon reacts to icon events, and setup_app builds
 * the tray after the main window. TrayProgram sets a settings folder and optionally builds a
 * hidden main window with its recorded operations cleared. It then builds the tray and clears the
 * autostart calls, so each test sees only the effects of its own action. Effects are read from
 * several places: window operation lists, the tray's check map, exit requests, the autostart call
 * log, the settings file, the allow-list snapshot and captured standard error.
 */
#include "tray.hpp"

#include <gtest/gtest.h>

#include <array>

#include "app_test_support.hpp"
#include "settings.hpp"
#include "setup_step.hpp"

namespace lurdek::app {
namespace {

using shell::MenuEntry;
using shell::TrayEvent;
using testing::FakeProgram;
using testing::read_file;
using testing::StderrCapture;
using testing::TempDir;

// Logged each time the main window is brought to the front. It appears even when there is no main
// window to bring forward.
const std::string kFront = "Hauptfenster nach vorn";
// The operation the fake window records when the reload script is evaluated in it.
const std::string kReload = "eval window.location.reload()";
// These are the exact bytes of the settings file holding the address and after a change. The
// comparisons therefore also fix the indentation and the missing final newline.
const std::string kFirmaText = "{\n  \"stavrik\": \"https://firma.stavrik.lurdek.de/\"\n}";
const std::string kNullText = "{\n  \"stavrik\": null\n}";

// "kind id label" per entry, for comparing whole menus.
std::vector<std::string> describe(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> lines;
  for (const MenuEntry& entry : entries) {
    // Encodes each entry as one line so whole menus compare as vectors. Any kind not handled here
    // shows up as "other".
    switch (entry.kind) {
      case MenuEntry::Kind::Item:
        lines.push_back("item " + entry.id + " " + entry.label);
        break;
      case MenuEntry::Kind::Check:
        lines.push_back("check " + entry.id + " " + entry.label + (entry.checked ? " [x]" : " [ ]"));
        break;
      case MenuEntry::Kind::Separator:
        lines.push_back("separator");
        break;
      default:
        lines.push_back("other " + entry.label);
    }
    // Every entry must be enabled and must have no accelerator.
    EXPECT_TRUE(entry.enabled) << entry.label;
    EXPECT_TRUE(entry.accelerator.empty()) << entry.label;
  }
  return lines;
}

// The menu order is fixed, and only the autostart check mark varies between calls.
std::vector<std::string> expected_menu(bool checked) {
  return {"item open Stavrik öffnen",
          "item reload Neu laden",
          "separator",
          std::string("check autostart Mit dem Computer starten") + (checked ? " [x]" : " [ ]"),
          "item change Anderen Betrieb einrichten \xE2\x80\xA6",
          "separator",
          "item quit Lurdek AI beenden"};
}

// A program with its settings folder, a main window and the tray built.
struct TrayProgram {
  TempDir folder;
  FakeProgram program;
  // This refers into program, so program must be declared before it. folder must exist before the
  // constructor body sets it as the settings folder.
  shell::testing::FakeApp& app = *program.app;
  std::shared_ptr<shell::testing::FakeWindow> main;

  // The main window is hidden and its recorded operations are dropped. The autostart calls are
  // cleared because build_tray already asked whether autostart is enabled.
  explicit TrayProgram(bool with_main = true) {
    app.set_app_config_dir(folder.path());
    if (with_main) {
      main = program.build_main_window();
      main->state().visible = false;
      main->clear_ops();
    }
    EXPECT_TRUE(build_tray(app));
    app.autostart_calls.clear();
  }

  shell::testing::FakeTray& tray() { return *app.tray(); }
  // Calls the handler directly. The route through the shell's own events is tested separately.
  void choose(std::string_view id) { handle_tray_menu(tray(), app, id); }
  std::filesystem::path settings_file() const { return folder.path() / settings_file_name; }
};

TEST(BuildTray, GivesTheIconItsIdTooltipAndMenuWithoutAMenuOnLeftClick) {
  TrayProgram t;
  const auto& spec = t.app.tray_spec();
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->id, "lurdek-ai");
  EXPECT_EQ(spec->tooltip, "Lurdek AI");
  EXPECT_FALSE(spec->menu_on_left_click);
  // The icon stays empty because the test context has no default window icon.
  EXPECT_FALSE(spec->icon);  // the test context has no window icon
  EXPECT_EQ(describe(spec->menu), expected_menu(false));
  EXPECT_TRUE(spec->on_menu_event && spec->on_tray_event);
}

TEST(BuildTray, TakesTheDefaultWindowIconOfTheConfiguration) {
  // Builds an app with a real Builder and a custom context instead of FakeProgram. Width and
  // height are taken over, and the pixel pointer equals the constant's, so the tray uses the
  // configuration's pixels in place.
  static constexpr std::array<std::uint8_t, 8> kPixels = {1, 2, 3, 4, 5, 6, 7, 8};
  config::AppContext context;
  context.default_window_icon = config::Icon{2, 1, kPixels};
  shell::testing::FakeBackend backend;
  shell::Builder builder(backend);
  manage_shared_states(builder);
  auto built = builder.build(std::move(context));
  ASSERT_TRUE(built);
  ASSERT_TRUE(build_tray(*backend.app()));
  const auto& icon = backend.app()->tray_spec()->icon;
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 2u);
  EXPECT_EQ(icon->height, 1u);
  EXPECT_EQ(icon->rgba.data(), kPixels.data());
}

// The mark starts from one is_enabled question. A failed question leaves it unchecked and does not
// make build_tray fail.
TEST(BuildTray, StartsTheCheckMarkFromTheStartAtLoginFacility) {
  struct Case {
    bool enabled;
    std::optional<std::string> question_failure;
    bool mark;
  };
  for (const Case& c : {Case{true, std::nullopt, true}, Case{false, std::nullopt, false},
                        Case{true, std::string("kein Autostart-Ordner"), false}}) {
    FakeProgram program;
    program.app->autostart_enabled = c.enabled;
    program.app->autostart_question_failure = c.question_failure;
    ASSERT_TRUE(build_tray(*program.app));  // a failed question is no error
    EXPECT_EQ(describe(program.app->tray_spec()->menu), expected_menu(c.mark)) << c.enabled;
    EXPECT_EQ(program.app->autostart_calls, std::vector<std::string>{"is_enabled"});
  }
}

TEST(BuildTray, HandsOnTheShellsError) {
  FakeProgram program;
  // The shell's tray error is handed on unchanged.
  program.app->fail_next_tray("keine Statusleiste");
  auto built = build_tray(*program.app);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "keine Statusleiste");
}

TEST(BuildTray, TheShellsEventsReachTheHandlers) {
  TrayProgram t;
  StderrCapture capture;
  // Sends events through the shell: a left click on release brings the window forward, "autostart"
  // turns autostart on from off, and "quit" asks for exit 0.
  t.app.tray_event(TrayEvent{TrayEvent::Kind::Click, TrayEvent::Button::Left, true});
  t.app.tray_menu_event("autostart");
  t.app.tray_menu_event("quit");
  EXPECT_EQ(capture.messages(), std::vector<std::string>{kFront});
  EXPECT_EQ(t.tray().checked.at("autostart"), true);
  EXPECT_EQ(t.app.exit_requests(), std::vector<int>{0});
}

TEST(HandleTrayMenu, OpenShowsMainWithoutReloading) {
  TrayProgram t;
  StderrCapture capture;
  t.choose("open");
  // "open" only brings the window forward, without the reload script.
  EXPECT_EQ(t.main->ops(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  EXPECT_TRUE(t.main->state().visible);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{kFront});
}

TEST(HandleTrayMenu, ReloadReloadsTheHiddenMainAndShowsIt) {
  TrayProgram t;
  StderrCapture capture;
  t.choose("reload");
  // The reload script runs first, and then the hidden window is brought forward.
  EXPECT_EQ(t.main->ops(), (std::vector<std::string>{kReload, "unminimize", "show", "set_focus"}));
  EXPECT_TRUE(t.main->state().visible);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{kFront});
}

TEST(HandleTrayMenu, ReloadStillBringsToFrontWhenTheReloadFailsOrMainIsMissing) {
  {
    TrayProgram t;
    // The failed evaluation leaves no operation behind, and the front line is still logged.
    t.main->fail("eval", "Seite weg");
    StderrCapture capture;
    t.choose("reload");
    EXPECT_EQ(t.main->ops(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{kFront});
  }
  {
    // Without a main window no other window is reloaded, yet the front line is still logged.
    TrayProgram t(/*with_main=*/false);
    auto other = t.program.window("ansicht-1", false);
    StderrCapture capture;
    t.choose("reload");
    EXPECT_TRUE(other->ops().empty());
    EXPECT_EQ(capture.messages(), std::vector<std::string>{kFront});
  }
}

// "change" stores null, removes its temporary file and empties both the main and the extra
// origins. It then navigates the main window to the local setup page before bringing it forward,
// and leaves other windows untouched.
TEST(HandleTrayMenu, ChangeStoresNullEmptiesTheAllowListAndShowsTheSetupPage) {
  TrayProgram t;
  ASSERT_TRUE(save_settings(t.app, std::string("https://firma.stavrik.lurdek.de/")));
  testing::set_allowed(t.app, "https://firma.stavrik.lurdek.de", {"https://konto.stavrik.lurdek.de"});
  auto other = t.program.window("ansicht-1");
  StderrCapture capture;

  t.choose("change");

  EXPECT_EQ(read_file(t.settings_file()), kNullText);
  EXPECT_FALSE(std::filesystem::exists(t.folder.path() / settings_temp_file_name));
  EXPECT_EQ(load_settings(t.app), std::nullopt);
  const core::Allowed allowed = allowed_snapshot(t.app);
  EXPECT_EQ(allowed.main_origin, std::nullopt);
  EXPECT_TRUE(allowed.extra_origins.empty());
  EXPECT_EQ(t.main->ops(), (std::vector<std::string>{"navigate lurdek://localhost/index.html", "unminimize",
                                                     "show", "set_focus"}));
  EXPECT_TRUE(other->ops().empty());  // further windows stay as they are
  EXPECT_EQ(capture.messages(), std::vector<std::string>{kFront});
}

TEST(HandleTrayMenu, ChangeWithAFailingSaveKeepsTheAddressButStillEmptiesTheAllowList) {
  TrayProgram t;
  ASSERT_TRUE(save_settings(t.app, std::string("https://firma.stavrik.lurdek.de/")));
  testing::set_allowed(t.app, "https://firma.stavrik.lurdek.de");
  // The temporary file's name taken by a folder: the write fails, the old file stays.
  std::filesystem::create_directory(t.folder.path() / settings_temp_file_name);
  StderrCapture capture;

  t.choose("change");

  // Even after the failed save, the allow list is still emptied and the setup page is still
  // loaded.
  EXPECT_EQ(read_file(t.settings_file()), kFirmaText);
  EXPECT_EQ(allowed_snapshot(t.app).main_origin, std::nullopt);
  EXPECT_EQ(t.main->ops().front(), "navigate lurdek://localhost/index.html");
  EXPECT_EQ(capture.messages(), std::vector<std::string>{kFront});  // no line for the failure
}

// Without a main window there is no navigation and no front line, unlike reload. Only the settings
// and the allow list change.
TEST(HandleTrayMenu, ChangeWithoutMainOnlyStoresAndEmpties) {
  TrayProgram t(/*with_main=*/false);
  testing::set_allowed(t.app, "https://firma.stavrik.lurdek.de");
  StderrCapture capture;
  t.choose("change");
  EXPECT_EQ(read_file(t.settings_file()), kNullText);
  EXPECT_EQ(allowed_snapshot(t.app).main_origin, std::nullopt);
  EXPECT_TRUE(capture.messages().empty());
}

TEST(HandleTrayMenu, ChangeDropsAFailedNavigationAndStillBringsToFront) {
  TrayProgram t;
  // A failed navigation is dropped, and the window is still brought forward.
  t.main->fail("navigate", "kein Web-Prozess");
  StderrCapture capture;
  t.choose("change");
  EXPECT_EQ(t.main->ops(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  EXPECT_EQ(capture.messages(), std::vector<std::string>{kFront});
}

TEST(HandleTrayMenu, QuitAsksToExitWithZero) {
  TrayProgram t;
  // "quit" asks for exit status 0 and touches no window.
  t.choose("quit");
  EXPECT_EQ(t.app.exit_requests(), std::vector<int>{0});
  EXPECT_TRUE(t.main->ops().empty());
}

// The handler asks is_enabled, applies the opposite change and asks again. The mark shows that
// last answer, never the intended state.
TEST(HandleTrayMenu, AutostartTogglesAndSetsTheMarkFromTheStateReadBack) {
  struct Case {
    const char* what;
    bool enabled_before;
    std::optional<std::string> question_failure;
    std::optional<std::string> change_failure;
    std::vector<std::string> calls;
    bool enabled_after;
    bool mark;
  };
  // A failed first question counts as "off", so autostart is enabled. The second question fails
  // too, so the mark clears even though autostart is now on.
  const std::vector<std::string> enable = {"is_enabled", "enable", "is_enabled"};
  const std::vector<std::string> disable = {"is_enabled", "disable", "is_enabled"};
  const Case cases[] = {
      {"off to on", false, std::nullopt, std::nullopt, enable, true, true},
      {"on to off", true, std::nullopt, std::nullopt, disable, false, false},
      // A failed question counts as "no": enable; the mark then clears as the question fails again.
      {"failing question", true, std::string("unlesbar"), std::nullopt, enable, true, false},
      // The change fails: the mark shows the unchanged state.
      {"failing change on", true, std::nullopt, std::string("schreibgeschützt"), disable, true, true},
      {"failing change off", false, std::nullopt, std::string("schreibgeschützt"), enable, false, false},
  };
  for (const Case& c : cases) {
    TrayProgram t;
    // Each case uses a fresh program, so the call logs do not accumulate across cases.
    t.app.autostart_enabled = c.enabled_before;
    t.app.autostart_question_failure = c.question_failure;
    t.app.autostart_change_failure = c.change_failure;
    StderrCapture capture;
    t.choose("autostart");
    EXPECT_EQ(t.app.autostart_calls, c.calls) << c.what;
    EXPECT_EQ(t.app.autostart_enabled, c.enabled_after) << c.what;
    ASSERT_TRUE(t.tray().checked.contains("autostart")) << c.what;
    EXPECT_EQ(t.tray().checked.at("autostart"), c.mark) << c.what;
    EXPECT_TRUE(capture.messages().empty()) << c.what;
    EXPECT_TRUE(t.main->ops().empty()) << c.what;
  }
}

TEST(HandleTrayMenu, AutostartDropsAMarkThatCannotBeSet) {
  TrayProgram t;
  // When the tray cannot set the mark, the change still takes effect and no mark is recorded. The
  // failure is dropped without a log line.
  t.tray().failure = "kein Menü";
  t.choose("autostart");
  EXPECT_TRUE(t.app.autostart_enabled);
  EXPECT_FALSE(t.tray().checked.contains("autostart"));
}

TEST(HandleTrayMenu, IgnoresEveryOtherId) {
  TrayProgram t;
  ASSERT_TRUE(save_settings(t.app, std::string("https://firma.stavrik.lurdek.de/")));
  testing::set_allowed(t.app, "https://firma.stavrik.lurdek.de");
  StderrCapture capture;
  // Ids match only exactly. Other case, blanks, labels, prefixes and trailing characters all leave
  // everything unchanged.
  for (std::string_view id : {"", "Open", "open ", " quit", "neu-laden", "Neu laden", "reloa", "change\n",
                              "Stavrik öffnen", "Autostart", "autostart "}) {
    t.choose(id);
  }
  // The string_view has length 5 with a trailing NUL, so it is not equal to "quit".
  t.choose(std::string_view("quit\0", 5));
  EXPECT_TRUE(t.main->ops().empty());
  EXPECT_TRUE(t.app.exit_requests().empty());
  EXPECT_TRUE(t.app.autostart_calls.empty());
  EXPECT_TRUE(t.tray().checked.empty());
  EXPECT_EQ(read_file(t.settings_file()), kFirmaText);
  EXPECT_EQ(allowed_snapshot(t.app).main_origin, "https://firma.stavrik.lurdek.de");
  EXPECT_TRUE(capture.messages().empty());
}

TEST(HandleTrayIcon, OnlyALeftClickAsTheButtonGoesUpBringsMainToFront) {
  using Kind = TrayEvent::Kind;
  using Button = TrayEvent::Button;
  struct Case {
    TrayEvent event;
    bool brings_to_front;
  };
  // Only a Click of the left button reported on release (button_up true) brings the window
  // forward. Other buttons, the press itself, double clicks and hover events do nothing.
  const Case cases[] = {
      {{Kind::Click, Button::Left, true}, true},         {{Kind::Click, Button::Left, false}, false},
      {{Kind::Click, Button::Right, true}, false},       {{Kind::Click, Button::Right, false}, false},
      {{Kind::Click, Button::Middle, true}, false},      {{Kind::DoubleClick, Button::Left, true}, false},
      {{Kind::DoubleClick, Button::Left, false}, false}, {{Kind::Enter, Button::Left, true}, false},
      {{Kind::Move, Button::Left, true}, false},         {{Kind::Leave, Button::Left, true}, false},
  };
  for (const Case& c : cases) {
    TrayProgram t;
    StderrCapture capture;
    handle_tray_icon(t.app, c.event);
    const auto lines = capture.messages();
    EXPECT_EQ(lines, c.brings_to_front ? std::vector<std::string>{kFront} : std::vector<std::string>{})
        << int(c.event.kind) << " " << int(c.event.button) << " " << c.event.button_up;
    EXPECT_EQ(t.main->state().visible, c.brings_to_front);
  }
}

TEST(SetupApp, BuildsTheTrayAfterTheMainWindowAndLogsIt) {
  // The tray is built after the main window, so its line comes last. The front line comes just
  // before it, but only without autostart.
  for (bool autostart : {false, true}) {
    TempDir folder;
    FakeProgram program;
    program.app->set_app_log_dir(folder.path());
    StderrCapture capture;
    ASSERT_TRUE(setup_app(autostart, *program.app));
    ASSERT_TRUE(program.app->tray_spec());
    const auto lines = capture.messages();
    ASSERT_GE(lines.size(), 2u);
    // Without "--autostart" the window came to front just before; with it, the window line comes first.
    EXPECT_EQ(lines[lines.size() - 2] == kFront, !autostart) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "Taskleistensymbol angelegt");
  }
}

// A failed tray ends the setup step with the shell's error. The front line was already logged,
// which shows the main window step ran before the tray.
TEST(SetupApp, AFailedTrayEndsTheStepWithItsError) {
  FakeProgram program;
  program.app->fail_next_tray("keine Statusleiste");
  StderrCapture capture;
  auto done = setup_app(false, *program.app);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "keine Statusleiste");
  EXPECT_EQ(capture.messages().back(), kFront);
}

}  // namespace
}  // namespace lurdek::app

#include "js_dialogs.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "lurdek/core/dialog.hpp"

namespace lurdek::app {
namespace {

using Kind = shell::ScriptDialog::Kind;
using shell::AlertResponse;
using testing::FakeProgram;
using testing::StderrCapture;

TEST(InstallJsDialogs, InstallsTheHandlerAndLogsIt) {
  FakeProgram program;
  auto main = program.window("main");
  StderrCapture capture;
  install_js_dialogs(*program.app, main);
  EXPECT_TRUE(main->has_script_dialog_handler());
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Fenster main: Rückfragen eingerichtet"});
}

TEST(InstallJsDialogs, FromAWorkerTheTaskRunsOnTheMainThread) {
  FakeProgram program;
  auto view = program.window("ansicht-3");
  StderrCapture capture;
  {
    shell::testing::AsWorker worker(program.app->runtime());
    install_js_dialogs(*program.app, view);
  }
  EXPECT_FALSE(view->has_script_dialog_handler());
  program.app->drain();
  EXPECT_TRUE(view->has_script_dialog_handler());
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Fenster ansicht-3: Rückfragen eingerichtet"});
}

TEST(InstallJsDialogs, ReportsAnUndeliverableTaskAndAMissingHook) {
  FakeProgram program;
  auto main = program.window("main");
  auto view = program.window("ansicht-1");
  program.app->run_on_main_failure = "Hauptschleife beendet";
  StderrCapture capture;
  install_js_dialogs(*program.app, main);
  program.app->run_on_main_failure.reset();
  view->fail("set_script_dialog_handler", "keine Web-Ansicht");
  install_js_dialogs(*program.app, view);

  EXPECT_FALSE(main->has_script_dialog_handler());
  EXPECT_FALSE(view->has_script_dialog_handler());
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"Rückfragen: Web-Ansicht nicht erreichbar",
                                      "Fenster ansicht-1: Rückfragen fehlen (kein Delegate)"}));
}

TEST(ScriptDialogs, ShowTheSplitTextWithGermanButtons) {
  FakeProgram program;
  auto main = program.window("main");
  StderrCapture capture;
  install_js_dialogs(*program.app, main);
  const std::string message = "Speichern?\nDie Änderungen gehen sonst verloren.";
  const core::DialogText split = core::split_dialog_text(message);
  ASSERT_FALSE(split.body.empty());  // the message must really be divided for this test to mean anything

  main->script_dialog(Kind::Alert, message);
  main->script_dialog(Kind::Confirm, message);
  main->script_dialog(Kind::Prompt, message, "Vorgabe");
  main->script_dialog(Kind::Prompt, "Name", std::nullopt);

  auto& alerts = program.app->alerts();
  ASSERT_EQ(alerts.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(alerts[i].window_label, "main");
    EXPECT_EQ(alerts[i].spec.title, split.title);
    EXPECT_EQ(alerts[i].spec.body, split.body);
  }
  for (const auto& alert : alerts) EXPECT_TRUE(alert.spec.of_page);
  EXPECT_EQ(alerts[0].spec.buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(alerts[0].spec.text_field);
  EXPECT_EQ(alerts[1].spec.buttons, (std::vector<std::string>{"OK", "Abbrechen"}));
  EXPECT_FALSE(alerts[1].spec.text_field);
  EXPECT_EQ(alerts[2].spec.buttons, (std::vector<std::string>{"OK", "Abbrechen"}));
  EXPECT_EQ(alerts[2].spec.text_field, std::optional<std::string>("Vorgabe"));
  EXPECT_EQ(alerts[2].spec.text_field_width, 320);
  EXPECT_EQ(alerts[3].spec.text_field, std::optional<std::string>(""));
  EXPECT_EQ(alerts[3].spec.title, core::split_dialog_text("Name").title);
}

TEST(ScriptDialogs, AnswersMapToThePage) {
  struct Case {
    Kind kind;
    AlertResponse response;
    bool confirmed;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {Kind::Alert, {0, ""}, true, std::nullopt},
      {Kind::Alert, {-1, ""}, true, std::nullopt},
      {Kind::Confirm, {0, ""}, true, std::nullopt},
      {Kind::Confirm, {1, ""}, false, std::nullopt},
      {Kind::Confirm, {-1, ""}, false, std::nullopt},
      {Kind::Prompt, {0, "Eingabe"}, true, "Eingabe"},
      {Kind::Prompt, {0, ""}, true, ""},
      {Kind::Prompt, {1, "Eingabe"}, false, std::nullopt},
      {Kind::Prompt, {-1, "Eingabe"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeProgram program;
    auto main = program.window("main");
    StderrCapture capture;
    install_js_dialogs(*program.app, main);
    auto dialog = main->script_dialog(c.kind, "Frage", "Vorgabe");
    EXPECT_FALSE(dialog->answered());  // waits for the user
    ASSERT_TRUE(program.app->answer_alert(0, c.response));
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.response.button);
    EXPECT_EQ(dialog->answer_count(), 1);
    if (c.kind != Kind::Alert) {
      EXPECT_EQ(dialog->confirmed(), c.confirmed);
    }
    if (c.kind == Kind::Prompt) {
      EXPECT_EQ(dialog->text(), c.text);
    }
  }
}

TEST(ScriptDialogs, LeavingAPageAsksInGermanWithoutThePagesText) {
  struct Case {
    AlertResponse response;
    bool leaves;
  };
  const Case cases[] = {{{0, ""}, true}, {{1, ""}, false}, {{-1, ""}, false}};
  for (const Case& c : cases) {
    FakeProgram program;
    auto main = program.window("main");
    StderrCapture capture;
    install_js_dialogs(*program.app, main);
    auto dialog = main->script_dialog(Kind::BeforeUnloadConfirm, "Bitte hier klicken, sonst ist alles weg!");
    auto& alerts = program.app->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].spec.title, "Diese Seite verlassen?");
    EXPECT_EQ(alerts[0].spec.body, "Eingaben auf dieser Seite gehen dabei möglicherweise verloren.");
    EXPECT_EQ(alerts[0].spec.buttons, (std::vector<std::string>{"Seite verlassen", "Auf der Seite bleiben"}));
    EXPECT_FALSE(alerts[0].spec.text_field);
    EXPECT_FALSE(dialog->answered());  // the page waits for the user
    ASSERT_TRUE(program.app->answer_alert(0, c.response));
    EXPECT_EQ(dialog->answer_count(), 1);
    EXPECT_EQ(dialog->confirmed(), c.leaves) << c.response.button;
  }
}

TEST(ScriptDialogs, ShowTheBeginningOfAHugeMessageMarkedAsCut) {
  const std::string cut_mark = "(Gekürzt: Der Text ist zu lang, um ihn ganz anzuzeigen.)";
  struct Case {
    std::string message;
    std::string title;
    std::size_t body_text;  // bytes of the message in the body, before the mark
    bool cut;
  };
  const std::size_t bound = 64 * 1024;
  const Case cases[] = {
      {"Titel\n" + std::string(bound - 6, 'x'), "Titel", bound - 6, false},  // exactly the bound
      {"Titel\n" + std::string(10 * 1024 * 1024, 'x'), "Titel", bound - 6, true},
      {std::string(bound + 1, 'y'), std::string(bound, 'y'), 0, true},  // one long line: all title
  };
  for (const Case& c : cases) {
    FakeProgram program;
    auto main = program.window("main");
    StderrCapture capture;
    install_js_dialogs(*program.app, main);
    main->script_dialog(Kind::Alert, c.message);
    const shell::AlertSpec& spec = program.app->alerts().at(0).spec;
    EXPECT_EQ(spec.title, c.title);
    const std::string expected_body =
        std::string(c.body_text, 'x') + (c.cut ? (c.body_text ? "\n\n" : "") + cut_mark : "");
    EXPECT_EQ(spec.body, expected_body) << c.message.size();
  }
}

TEST(ScriptDialogs, AHugePromptDefaultGoesToTheFieldWholeWithANote) {
  const std::string note =
      "(Die Vorgabe ist zu lang, um sie ganz anzuzeigen. Bleibt sie unverändert, wird sie ganz übernommen.)";
  const std::string at_bound(shell::AlertSpec::kTextFieldShownBytes, 'v');
  const std::string huge(10 * 1024 * 1024, 'v');
  FakeProgram program;
  auto main = program.window("main");
  StderrCapture capture;
  install_js_dialogs(*program.app, main);
  main->script_dialog(Kind::Prompt, "Name", at_bound);
  main->script_dialog(Kind::Prompt, "Name\nmit Text", huge);
  const auto& alerts = program.app->alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].spec.text_field, at_bound);
  EXPECT_EQ(alerts[0].spec.body, "");
  EXPECT_EQ(alerts[1].spec.text_field, huge);  // cut for showing only by the field itself
  EXPECT_EQ(alerts[1].spec.body, "mit Text\n\n" + note);
}

}  // namespace
}  // namespace lurdek::app

/*
 * Tests the three program commands, check_address, connect and resume, as the page invokes them on
 * the fake shell, with a scripted desktop-info endpoint in place of the network. CommandFixture
 * builds the program with dispatch_command installed, points its config folder at a temporary
 * directory and opens the main window on the setup page. call invokes a command and drains the
 * runtime so the asynchronous answer is present. Assertions cover the payload, which addresses the
 * endpoint was asked for and on which thread, the stored setting, the allowed origins and the main
 * window's recorded operations.
 */
#include "commands.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "lurdek/core/address.hpp"
#include "lurdek/core/version.hpp"
#include "settings.hpp"
#include "shared_state.hpp"

namespace lurdek::app {
namespace {

using testing::StderrCapture;
using testing::TempDir;

// The build's trusted domain: the commands are tested for an operator's own domain as well.
const std::string firma = "https://firma." LURDEK_TRUSTED_DOMAIN "/";
// Copies of the two endpoint failure sentences, so they can be scripted as answers and compared
// with payloads.
const std::string connection = std::string(connection_sentence);
const std::string no_stavrik = std::string(no_stavrik_sentence);

// A minimal valid answer. The brand name keeps its spaces to show the commands pass it on
// untrimmed, and minimum version 0.1.0 needs no update.
core::DesktopInfo record() {
  core::DesktopInfo info;
  info.product = "lurdek-ai";
  info.brand_name = " Firma GmbH ";
  info.stavrik_path = "/app/start";
  info.minimum_app_version = "0.1.0";
  return info;
}

// The endpoint as the commands see it: a scripted answer, and what was asked.
struct ScriptedEndpoint {
  // What the next request returns: a record, or an error sentence made with unexpected.
  DesktopInfoResult answer = record();
  std::vector<std::string> asked;
  // Parallel to asked: whether each request ran on the main thread.
  std::vector<bool> asked_on_main;
};

struct CommandFixture : ::testing::Test {
  CommandFixture()
      : program(testing::with_commands([this](const url::Url& address) -> DesktopInfoResult {
          endpoint.asked.push_back(address.href());
          endpoint.asked_on_main.push_back(program.app->on_main_thread());
          return endpoint.answer;
        })) {
    // The config folder lies under the temporary folder, so tests can check whether the app's
    // subfolder was ever created.
    program.app->set_app_config_dir(config.path() / "de.lurdek.ai");
    main = program.build_main_window();
    // Clears what building main recorded, so ops() shows only what the commands did.
    main->clear_ops();
  }

  shell::testing::CallResult call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    // invoke only queues the command's work; after drain the result is answered and can be
    // dereferenced.
    auto result = program.app->invoke("main", std::move(command), std::move(args));
    program.app->drain();
    return *result;
  }
  // The stored setting text as saved, or nullopt when none exists.
  std::optional<std::string> stored() { return load_settings(*program.app); }

  ScriptedEndpoint endpoint;
  TempDir config;
  testing::FakeProgram program;
  std::shared_ptr<shell::testing::FakeWindow> main;
};

TEST_F(CommandFixture, DispatcherMatchesTheThreeNamesExactly) {
  // Case, whitespace, suffix, truncated and empty variants: none may match a command.
  for (const char* name : {"Resume", "RESUME", "resume ", "resume2", "check_addres", "check_address_x",
                           "Connect", "", "connect\n"}) {
    shell::CommandRequest request(name, nlohmann::json::object(), "main", [](bool, std::string) {});
    // dispatch_command refuses an unknown name, and the shell then answers with its not-found
    // message.
    EXPECT_FALSE(dispatch_command(*program.app, request)) << name;
    const auto result = call(name);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.payload, "command " + std::string(name) + " not found") << name;
  }
  // No unknown name may leave a task queued.
  EXPECT_EQ(program.app->runtime().pending(), 0u);
}

TEST_F(CommandFixture, DispatcherReturnsBeforeTheTaskRuns) {
  // The command's work is queued, not run inline: there is no answer until drain.
  auto result = program.app->invoke("main", "resume");
  EXPECT_FALSE(result->answered);
  EXPECT_GT(program.app->runtime().pending(), 0u);
  program.app->drain();
  EXPECT_TRUE(result->answered);
}

TEST_F(CommandFixture, MissingOrNonStringInputIsTheShellsArgumentError) {
  for (const char* command : {"check_address", "connect"}) {
    for (const nlohmann::json& args :
         {nlohmann::json::object(), nlohmann::json{{"input", 5}}, nlohmann::json{{"input", nullptr}},
          nlohmann::json{{"Input", "firma"}}}) {
      const auto result = call(command, args);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.payload,
                "invalid args `input` for command `" + std::string(command) + "`: missing or not a string")
          << args.dump();
    }
  }
  // Argument errors are answered before any endpoint request.
  EXPECT_TRUE(endpoint.asked.empty());
}

TEST_F(CommandFixture, CheckAddressAnswersTheBusinessAndChangesNothing) {
  auto info = record();
  info.demo = true;
  info.logo_path = "/logo.png";
  endpoint.answer = info;
  // The surrounding spaces are trimmed and the bare name becomes the https address under the
  // trusted domain, as the asked list shows.
  auto result = call("check_address", {{"input", "  firma  "}});
  ASSERT_TRUE(result.ok) << result.payload;
  // Compact JSON with sorted keys; logo_path becomes an absolute logo_url under the address, and
  // update is null.
  EXPECT_EQ(result.payload,
            R"({"brand_name":" Firma GmbH ","demo":true,"logo_url":"https://firma.)" LURDEK_TRUSTED_DOMAIN
            R"(/logo.png","update":null})");
  EXPECT_EQ(endpoint.asked, (std::vector<std::string>{firma}));
  // The endpoint request ran off the main thread.
  EXPECT_EQ(endpoint.asked_on_main, (std::vector<bool>{false}));

  // check_address is read-only: nothing is stored, no config subfolder is made, no origin is
  // allowed and nothing navigates.
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(config.path() / "de.lurdek.ai"));
  EXPECT_EQ(allowed_snapshot(*program.app), core::Allowed{});
  EXPECT_TRUE(main->ops().empty());
}

TEST_F(CommandFixture, CheckAddressLogoAndUpdateVariants) {
  auto info = record();
  info.minimum_app_version = "99.0";
  // A minimum version far above this build makes check_min_version return an update sentence.
  const std::string update = *core::check_min_version(info);
  ASSERT_FALSE(update.empty());
  endpoint.answer = info;
  auto result = call("check_address", {{"input", "firma"}});
  ASSERT_TRUE(result.ok);
  // Without logo_path the logo_url is null, and the update sentence is embedded as a JSON string.
  EXPECT_EQ(result.payload, R"({"brand_name":" Firma GmbH ","demo":false,"logo_url":null,"update":)" +
                                nlohmann::json(update).dump() + "}");

  // The logo joined by the URL parser, without the base fallback of resolve_against.
  EXPECT_EQ(business_for(*url::parse(firma),
                         [] {
                           auto i = record();
                           // The space becomes %20 and the query ?x=1 stays in the result.
                           i.logo_path = "/bilder/logo v2.png?x=1";
                           return i;
                         }())
                .logo_url,
            "https://firma." LURDEK_TRUSTED_DOMAIN "/bilder/logo%20v2.png?x=1");
}

TEST_F(CommandFixture, CheckAddressErrors) {
  // Blank input fails as Empty and an http address as NotHttps, both before any request.
  auto result = call("check_address", {{"input", "   "}});
  EXPECT_EQ(result.payload, core::sentence(core::AddressError::Empty));
  EXPECT_FALSE(result.ok);
  result = call("check_address", {{"input", "http://firma." LURDEK_TRUSTED_DOMAIN}});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.payload, core::sentence(core::AddressError::NotHttps));
  EXPECT_TRUE(endpoint.asked.empty());

  // Endpoint failures pass through unchanged as the command's rejection text.
  for (const std::string& sentence : {connection, no_stavrik}) {
    endpoint.answer = unexpected(sentence);
    result = call("check_address", {{"input", "firma"}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.payload, sentence);
  }
}

TEST_F(CommandFixture, ConnectStoresCanonicalAndOpensStavrikPath) {
  auto info = record();
  // Only the https identity origin ends up among the allowed extra origins; the http one is
  // dropped.
  info.identity_origins = {"https://login.example", "http://alt.example"};
  endpoint.answer = info;
  auto result = call("connect", {{"input", "Firma"}});
  ASSERT_TRUE(result.ok) << result.payload;
  // Success carries the JSON null payload.
  EXPECT_EQ(result.payload, "null");
  // The stored value is the canonical address with a trailing slash, not the typed name.
  EXPECT_EQ(stored(), firma);
  EXPECT_EQ(allowed_snapshot(*program.app),
            (core::Allowed{"https://firma." LURDEK_TRUSTED_DOMAIN, {"https://login.example"}}));
  // Main navigates to the record's stavrik_path under the canonical origin.
  EXPECT_EQ(main->ops(),
            (std::vector<std::string>{"navigate https://firma." LURDEK_TRUSTED_DOMAIN "/app/start"}));
}

TEST_F(CommandFixture, ConnectWithATypedPageOpensItButStoresTheBareAddress) {
  auto result =
      call("connect", {{"input", "https://firma." LURDEK_TRUSTED_DOMAIN "/auth/login?next=%2Fx#top"}});
  ASSERT_TRUE(result.ok) << result.payload;
  // The setting keeps only the canonical address, while the window opens the typed page exactly,
  // query and fragment included.
  EXPECT_EQ(stored(), firma);
  EXPECT_EQ(main->ops(), (std::vector<std::string>{"navigate https://firma." LURDEK_TRUSTED_DOMAIN
                                                   "/auth/login?next=%2Fx#top"}));
}

TEST_F(CommandFixture, ConnectWithUpdateNeededStoresNothing) {
  auto info = record();
  // A minimum of 0.2 needs an update, so connect rejects with the update sentence and changes
  // nothing.
  info.minimum_app_version = "0.2";
  endpoint.answer = info;
  auto result = call("connect", {{"input", "firma"}});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.payload, *core::check_min_version(info));
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(allowed_snapshot(*program.app), core::Allowed{});
  EXPECT_TRUE(main->ops().empty());
}

TEST_F(CommandFixture, ConnectSaveFailureOpensNothing) {
  // A regular file where a folder is needed makes creating the config folder fail, and so the
  // save.
  testing::write_file(config.path() / "blocker", "");
  program.app->set_app_config_dir(config.path() / "blocker" / "de.lurdek.ai");
  auto result = call("connect", {{"input", "firma"}});
  EXPECT_FALSE(result.ok);
  // Saving comes before opening: a failed save leaves the origins and the window untouched.
  EXPECT_EQ(result.payload, "Die Einstellung konnte nicht gespeichert werden.");
  EXPECT_EQ(allowed_snapshot(*program.app), core::Allowed{});
  EXPECT_TRUE(main->ops().empty());
}

TEST_F(CommandFixture, ConnectErrorsOfAddressAndEndpoint) {
  // An https address outside the trusted domain is rejected as NotTrusted.
  auto result = call("connect", {{"input", "https://firma.example.com/"}});
  EXPECT_EQ(result.payload, core::sentence(core::AddressError::NotTrusted));
  endpoint.answer = unexpected(connection);
  result = call("connect", {{"input", "firma"}});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.payload, connection);
  // Neither failure stores anything.
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(CommandFixture, ResumeWithoutUsableAddressAnswersSetup) {
  const auto folder = config.path() / "de.lurdek.ai";
  // No file, a null value, unparsable text, an http address and an untrusted address all count as
  // no usable address.
  const std::vector<std::optional<std::string>> contents = {
      std::nullopt, "{\n  \"stavrik\": null\n}", "kein json",
      "{\"stavrik\": \"http://firma." LURDEK_TRUSTED_DOMAIN "\"}",
      "{\"stavrik\": \"https://firma.example.com/\"}"};
  for (const auto& content : contents) {
    std::filesystem::remove_all(folder);
    if (content) {
      std::filesystem::create_directories(folder);
      testing::write_file(folder / "einstellungen.json", *content);
    }
    StderrCapture log;
    auto result = call("resume");
    // Restored before asserting, so test failure output reaches the real standard error.
    log.restore();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.payload, R"({"state":"setup"})");
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Einrichtungsseite: noch kein Betrieb eingerichtet"}))
        << content.value_or("(no file)");
  }
  // None of the setup cases asks the endpoint.
  EXPECT_TRUE(endpoint.asked.empty());
}

TEST_F(CommandFixture, ResumeOpensStavrikPathUnderTheStoredCanonical) {
  ASSERT_TRUE(
      save_settings(*program.app, std::string(" https://FIRMA." LURDEK_TRUSTED_DOMAIN "/alte/seite?x=1 ")));
  auto info = record();
  info.identity_origins = {"https://login.example"};
  endpoint.answer = info;
  StderrCapture log;
  auto result = call("resume");
  log.restore();
  ASSERT_TRUE(result.ok) << result.payload;
  EXPECT_EQ(result.payload, R"({"state":"opening"})");
  EXPECT_EQ(endpoint.asked, (std::vector<std::string>{firma}));
  // One log line names the canonical address being opened.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"Stavrik " + firma + " wird geöffnet"}));
  EXPECT_EQ(main->ops(),
            (std::vector<std::string>{"navigate https://firma." LURDEK_TRUSTED_DOMAIN "/app/start"}));
  EXPECT_EQ(allowed_snapshot(*program.app),
            (core::Allowed{"https://firma." LURDEK_TRUSTED_DOMAIN, {"https://login.example"}}));
  // resume never writes the settings file.
  EXPECT_EQ(stored(), " https://FIRMA." LURDEK_TRUSTED_DOMAIN "/alte/seite?x=1 ");
}

TEST_F(CommandFixture, ResumeOfflineAndUpdate) {
  // A bare name is also a usable stored value.
  ASSERT_TRUE(save_settings(*program.app, std::string("firma")));
  endpoint.answer = unexpected(connection);
  {
    StderrCapture log;
    auto result = call("resume");
    log.restore();
    ASSERT_TRUE(result.ok);
    // An unreachable endpoint still gives an ok answer: the page gets the offline state with the
    // sentence, and the failure is logged.
    EXPECT_EQ(result.payload, R"({"state":"offline","message":)" + nlohmann::json(connection).dump() + "}");
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Stavrik " + firma + " nicht erreichbar: " + connection}));
  }
  auto info = record();
  // Minimum version 1 needs an update; this case logs nothing.
  info.minimum_app_version = "1";
  endpoint.answer = info;
  {
    StderrCapture log;
    auto result = call("resume");
    log.restore();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.payload, R"({"state":"update","message":)" +
                                  nlohmann::json(*core::check_min_version(info)).dump() + "}");
    EXPECT_TRUE(log.messages().empty());
  }
  // Neither the offline nor the update state navigates or allows origins.
  EXPECT_TRUE(main->ops().empty());
  EXPECT_EQ(allowed_snapshot(*program.app), core::Allowed{});
}

TEST_F(CommandFixture, ResumeOpeningFailureIsARejectionAfterTheLogLine) {
  ASSERT_TRUE(save_settings(*program.app, std::string("firma")));
  program.app->state<SharedAllowed>().with_write([](core::Allowed&) { throw 0; });
  StderrCapture log;
  auto result = call("resume");
  log.restore();
  EXPECT_FALSE(result.ok);
  // An exception during opening reaches the page as the generic internal error sentence, and the
  // log shows that opening had begun.
  EXPECT_EQ(result.payload, "Interner Fehler im Programm.");
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"Stavrik " + firma + " wird geöffnet"}));
}

TEST(CommandsWithoutMainWindow, ConnectKeepsTheAddressAndResumeRejectsWithTheSentence) {
  TempDir config;
  // No main window is built here, unlike in CommandFixture.
  testing::FakeProgram program(
      testing::with_commands([](const url::Url&) -> DesktopInfoResult { return record(); }));
  program.app->set_app_config_dir(config.path());
  auto result = program.app->invoke("main", "connect", {{"input", "firma"}});
  program.app->drain();
  // Both commands fail with the missing-window sentence.
  EXPECT_EQ(result->payload, "Das Programmfenster fehlt.");
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(load_settings(*program.app),
            "https://firma." LURDEK_TRUSTED_DOMAIN "/");  // stored before the opening
  result = program.app->invoke("main", "resume");
  program.app->drain();
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->payload, "Das Programmfenster fehlt.");
  // The allowed origin is set even though no window could be navigated.
  EXPECT_EQ(allowed_snapshot(*program.app).main_origin, "https://firma." LURDEK_TRUSTED_DOMAIN);
}

TEST(ResumeStateJson, CompactWithEscaping) {
  // The quote and the newline are escaped, the non-ASCII letter stays as it is, and a missing
  // message leaves out the key.
  EXPECT_EQ(to_json(ResumeState{ResumeState::Kind::Offline, "a\"b\nä"}),
            R"({"state":"offline","message":"a\"b\nä"})");
  EXPECT_EQ(to_json(ResumeState{ResumeState::Kind::Opening, std::nullopt}), R"({"state":"opening"})");
}

}  // namespace
}  // namespace lurdek::app

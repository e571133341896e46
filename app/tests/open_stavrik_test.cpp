/*
 * Checks open_stavrik, which writes the allow list (the Stavrik's origin plus the origins of the
 * identity addresses) into shared state and then navigates the main window to the start page. It
 * also covers clear_allowed and the lock-guarded shared slots. The allow list is written before
 * the main window is looked up, so it stays set when the window is missing or navigation fails.
 * From a worker thread, the navigation is posted to run after that write. A lock poisoned by a
 * throwing writer makes open_stavrik fail without any window call, and reading it gives an empty
 * value.
 */
#include "open_stavrik.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app_test_support.hpp"
#include "shared_state.hpp"

namespace lurdek::app {
namespace {

// Its origin, without the trailing slash, becomes main_origin wherever it is opened below.
const url::Url firma = *url::parse("https://firma.stavrik.lurdek.de/");
const url::Url start_page = *url::parse("https://firma.stavrik.lurdek.de/start");

TEST(OpenStavrik, SetsAllowListThenNavigatesMain) {
  testing::FakeProgram program;
  auto main = program.build_main_window();
  ASSERT_TRUE(main);
  main->clear_ops();
  // A fresh program starts with a default, empty allow list, so the later comparison shows only
  // what open_stavrik wrote.
  EXPECT_EQ(allowed_snapshot(*program.app), core::Allowed{});

  // Traced into the expected list: only https entries survive, each cut to scheme, lowercased host
  // and port. The default port 443 is dropped while 8443 stays, and path and query go. The http,
  // mailto and non-address entries are left out. Order and duplicates are kept, and the Stavrik's
  // own origin in the list is kept too.
  const std::vector<std::string> identity = {"https://login.example",           "http://plain.example",
                                             "https://id.example:8443",         "https://login.example",
                                             "https://firma.stavrik.lurdek.de", "kein url",
                                             "https://ID.Example/pfad?x",       "mailto:a@b.example",
                                             "https://id.example:443"};
  ASSERT_TRUE(open_stavrik(*program.app, firma, identity, start_page));

  const core::Allowed expected{
      "https://firma.stavrik.lurdek.de",
      {"https://login.example", "https://id.example:8443", "https://login.example",
       "https://firma.stavrik.lurdek.de", "https://id.example", "https://id.example"}};
  EXPECT_EQ(allowed_snapshot(*program.app), expected);
  // Exactly one window call; the start page keeps its path, unlike the entries of the allow list.
  EXPECT_EQ(main->ops(), (std::vector<std::string>{"navigate https://firma.stavrik.lurdek.de/start"}));
}

// The second call replaces both fields together: an empty identity list gives an empty list
// instead of keeping the first call's entries.
TEST(OpenStavrik, SecondStavrikReplacesTheFirstWhole) {
  testing::FakeProgram program;
  ASSERT_TRUE(program.build_main_window());
  ASSERT_TRUE(open_stavrik(*program.app, firma, {"https://login.example"}, start_page));
  const core::Allowed before = allowed_snapshot(*program.app);

  const url::Url other = *url::parse("https://andere.stavrik.lurdek.de/");
  ASSERT_TRUE(open_stavrik(*program.app, other, {}, other));
  EXPECT_EQ(allowed_snapshot(*program.app), (core::Allowed{"https://andere.stavrik.lurdek.de", {}}));
  // A copy taken earlier is detached.
  EXPECT_EQ(before, (core::Allowed{"https://firma.stavrik.lurdek.de", {"https://login.example"}}));
}

// No main window was built, so the lookup fails after the allow list has already been written.
TEST(OpenStavrik, MissingMainWindowFailsButTheAllowListIsSet) {
  testing::FakeProgram program;
  auto opened = open_stavrik(*program.app, firma, {"https://login.example"}, start_page);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "Das Programmfenster fehlt.");
  EXPECT_EQ(allowed_snapshot(*program.app),
            (core::Allowed{"https://firma.stavrik.lurdek.de", {"https://login.example"}}));
}

TEST(OpenStavrik, NavigationFailureFailsButTheAllowListIsSet) {
  testing::FakeProgram program;
  auto main = program.build_main_window();
  ASSERT_TRUE(main);
  // The window's own error text never reaches the caller; the fixed sentence replaces it.
  main->fail("navigate", std::string("kaputt"));
  auto opened = open_stavrik(*program.app, firma, {}, start_page);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "Das Stavrik konnte nicht geöffnet werden.");
  EXPECT_EQ(allowed_snapshot(*program.app).main_origin, "https://firma.stavrik.lurdek.de");
}

TEST(OpenStavrik, FromAWorkerTheNavigationIsPostedAfterTheAllowListIsSet) {
  testing::FakeProgram program;
  auto main = program.build_main_window();
  ASSERT_TRUE(main);
  main->clear_ops();
  // Starts as an error so the assertion fails if the spawned task never ran.
  Status opened = unexpected(std::string("nicht gelaufen"));
  program.app->spawn([&] { opened = open_stavrik(*program.app, firma, {}, start_page); });
  // Runs the queued work, the spawned task and the navigation it posted; until then the main
  // window has no calls.
  program.app->drain();
  ASSERT_TRUE(opened);
  EXPECT_EQ(main->ops(), (std::vector<std::string>{"navigate https://firma.stavrik.lurdek.de/start"}));
  EXPECT_EQ(allowed_snapshot(*program.app).main_origin, "https://firma.stavrik.lurdek.de");
}

TEST(OpenStavrik, PoisonedLockFailsAndTouchesNoWindow) {
  testing::FakeProgram program;
  auto main = program.build_main_window();
  ASSERT_TRUE(main);
  main->clear_ops();
  auto& shared = program.app->state<SharedAllowed>();
  ASSERT_TRUE(open_stavrik(*program.app, firma, {}, start_page));
  main->clear_ops();
  // with_write returns false when its callback throws, and the lock stays poisoned from then on;
  // the half-written origin is not read back, as the empty snapshot below shows.
  EXPECT_FALSE(shared.with_write([](core::Allowed& allowed) {
    allowed.main_origin = "https://halb.example";
    throw std::runtime_error("mitten im Schreiben");
  }));
  EXPECT_TRUE(shared.poisoned());

  // With the lock poisoned, open_stavrik stops before any window call and reports the
  // internal-error sentence.
  auto opened = open_stavrik(*program.app, firma, {}, start_page);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "Interner Fehler im Programm.");
  EXPECT_TRUE(main->ops().empty());
  EXPECT_EQ(allowed_snapshot(*program.app), core::Allowed{});  // the copy of a poisoned lock is empty
  clear_allowed(*program.app);                                 // and "change" does not clear the poison
  EXPECT_TRUE(shared.poisoned());
}

TEST(ClearAllowed, EmptiesBothFields) {
  testing::FakeProgram program;
  ASSERT_TRUE(program.build_main_window());
  ASSERT_TRUE(open_stavrik(*program.app, firma, {"https://login.example"}, start_page));
  clear_allowed(*program.app);
  EXPECT_EQ(allowed_snapshot(*program.app), core::Allowed{});
}

TEST(PendingSignInState, PoisonedMutexStoresNothing) {
  testing::FakeProgram program;
  auto& pending = program.app->state<SharedPendingSignIn>();
  // Fields in order: verifier, Stavrik origin, path prefix, and the start instant as seconds and
  // nanoseconds.
  const PendingSignIn sign_in{"v", "https://firma.stavrik.lurdek.de", "/auth", {12, 34}};
  ASSERT_TRUE(pending.with_write([&](std::optional<PendingSignIn>& slot) { slot = sign_in; }));
  std::optional<PendingSignIn> taken;
  ASSERT_TRUE(pending.with_write(
      [&](std::optional<PendingSignIn>& slot) { taken = std::exchange(slot, std::nullopt); }));
  EXPECT_EQ(taken, sign_in);
  // After one throwing writer, every later write and read on this slot returns false.
  EXPECT_FALSE(pending.with_write([](std::optional<PendingSignIn>&) { throw 1; }));
  EXPECT_FALSE(pending.with_write([&](std::optional<PendingSignIn>& slot) { slot = sign_in; }));
  EXPECT_FALSE(pending.with_read([](const std::optional<PendingSignIn>&) {}));
}

}  // namespace
}  // namespace lurdek::app

/*
 * Checks the handling of sign-in return links. handle_sign_in_return parses the payload as a JSON
 * array of URL strings and checks each link's scheme, host, single stavrik and code parameters,
 * and the code's length and characters. It then matches the link to the pending sign-in by exact
 * origin and by an age of at most 600 seconds on the monotonic clock. A match empties the record,
 * navigates the main window to origin, prefix and /desktop/redeem with code and verifier, and
 * brings the window forward. A refused or unmatched link logs one line and leaves the record; the
 * verifier and code never reach the log.
 */
#include "sign_in_return.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app_test_support.hpp"

namespace lurdek::app {
namespace {

using testing::FakeProgram;
using testing::StderrCapture;

const std::string kFirma = "https://firma.stavrik.lurdek.de";
const std::string kVerifier = "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVv";  // 43 characters
const std::string kCode = "Code_-0123456789abcdefghijklmnopqrstuvwxyzABC";
// Seconds and nanoseconds of the monotonic clock at which the fixture's sign-in started.
constexpr MonotonicInstant kStarted{1000, 500};
const std::string kAccepted = "Anmeldung wird im Fenster übernommen";
const std::string kInvalid = "Rücksprung: unbekannter oder ungültiger Link";
const std::string kNoMatch = "Rücksprung passt zu keiner offenen Anmeldung";
const std::string kFront = "Hauptfenster nach vorn";

// Inserts both values verbatim and unencoded, so tests can pass malformed ones.
std::string link(const std::string& stavrik, const std::string& code) {
  return "zuvodazi://anmeldung?stavrik=" + stavrik + "&code=" + code;
}

// The address the main window must receive for the fixture's record: origin, prefix /auth, then
// the redeem path with code and verifier.
std::string redeem_for(const std::string& code) {
  return kFirma + "/auth/desktop/redeem?code=" + code + "&verifier=" + kVerifier;
}

// nlohmann::json escapes each link as a JSON string, giving a well-formed array payload.
std::string payload(const std::vector<std::string>& links) { return nlohmann::json(links).dump(); }

// The clock always returns the same instant, so age checks are exact.
MonotonicClock fixed_clock(MonotonicInstant now) {
  return [now] { return now; };
}

// A program with its main window and a sign-in started at kStarted for the Stavrik "firma".
struct ReturnFixture {
  FakeProgram program;
  // Declared after program, so it is initialised from an already constructed program.
  std::shared_ptr<shell::testing::FakeWindow> main = program.build_main_window();

  ReturnFixture() {
    EXPECT_TRUE(
        program.app->state<SharedPendingSignIn>().with_write([](std::optional<PendingSignIn>& pending) {
          pending = PendingSignIn{kVerifier, kFirma, "/auth", kStarted};
        }));
    // Drops the calls from building the window, so each test sees only the calls caused by the
    // return.
    main->clear_ops();
  }

  std::optional<PendingSignIn> pending() {
    std::optional<PendingSignIn> copy;
    (void)program.app->state<SharedPendingSignIn>().with_read([&](const auto& value) { copy = value; });
    return copy;
  }

  // The log lines the event wrote; the clock reads a few seconds after the start.
  std::vector<std::string> deliver(const std::string& text, MonotonicInstant now = {1005, 0}) {
    StderrCapture capture;
    handle_sign_in_return(*program.app, text, fixed_clock(now));
    // Any work the handler queued runs here, inside the capture, so its log lines are counted too.
    program.app->drain();
    const std::string all = capture.text();
    // The whole captured text is searched, not only the split lines.
    EXPECT_EQ(all.find(kVerifier), std::string::npos) << "the verifier reached the log";
    EXPECT_EQ(all.find(kCode), std::string::npos) << "the code reached the log";
    return capture.messages();
  }

  // A redeemed link gives these four calls in this order: the navigation first, then bringing the
  // window forward.
  std::vector<std::string> redeemed_ops(const std::string& code) {
    return {"navigate " + redeem_for(code), "unminimize", "show", "set_focus"};
  }
};

TEST(SignInReturn, EachLinkIsTestedBeforeItIsMatched) {
  // The shortest and longest codes accepted; 31 and 129 characters are refused below.
  const std::string code32(32, 'a');
  const std::string code128(128, 'Z');
  struct Case {
    std::string link;
    std::string line;       // the first log line of the event
    std::string code = {};  // the code redeemed when the line is kAccepted
  };
  // The scheme matches case-insensitively but the host anmeldung exactly, and extra parameters, a
  // path and a fragment are allowed. A percent-encoded stavrik is decoded. The code must be 32 to
  // 128 letters, digits, underscores or hyphens, and each parameter must appear once with a value.
  // stavrik must be the exact origin text: https, lowercase host, with no slash, path or written
  // 443. A well-formed origin that is not pending, such as port 8443, gives no match rather than
  // invalid.
  const Case cases[] = {
      {link(kFirma, kCode), kAccepted, kCode},
      {"ZUVODAZI://anmeldung?stavrik=" + kFirma + "&code=" + kCode, kAccepted, kCode},
      {link(kFirma, kCode) + "&weiter=1&leer", kAccepted, kCode},
      {link(kFirma, kCode) + "#anker", kAccepted, kCode},
      {"zuvodazi://anmeldung?code=" + kCode + "&stavrik=https%3A%2F%2Ffirma.stavrik.lurdek.de", kAccepted,
       kCode},
      {"zuvodazi://anmeldung/pfad?stavrik=" + kFirma + "&code=" + kCode, kAccepted, kCode},
      {link(kFirma, code32), kAccepted, code32},
      {link(kFirma, code128), kAccepted, code128},
      {link(kFirma, std::string(31, 'a')), kInvalid},
      {link(kFirma, std::string(129, 'a')), kInvalid},
      {link(kFirma, std::string(40, 'a') + "."), kInvalid},
      {link(kFirma, std::string(40, 'a') + "%3D"), kInvalid},
      {link(kFirma, std::string(40, 'a') + "="), kInvalid},
      {link(kFirma, std::string(40, 'a') + "+b"), kInvalid},
      {link(kFirma, std::string(40, 'a') + "%C3%A4"), kInvalid},
      {link(kFirma, kCode) + "&code=" + kCode, kInvalid},
      {link(kFirma, kCode) + "&code", kInvalid},
      {link(kFirma, kCode) + "&stavrik=" + kFirma, kInvalid},
      {"zuvodazi://anmeldung?code=" + kCode, kInvalid},
      {"zuvodazi://anmeldung?stavrik=" + kFirma, kInvalid},
      {link(kFirma + "/", kCode), kInvalid},
      {link(kFirma + "/auth", kCode), kInvalid},
      {link("https://FIRMA.stavrik.lurdek.de", kCode), kInvalid},
      {link(kFirma + ":443", kCode), kInvalid},
      {link("http://firma.stavrik.lurdek.de", kCode), kInvalid},
      {link("firma", kCode), kInvalid},
      {link("", kCode), kInvalid},
      {"zuvodazi://Anmeldung?stavrik=" + kFirma + "&code=" + kCode, kInvalid},
      {"zuvodazi://anmeldung.example?stavrik=" + kFirma + "&code=" + kCode, kInvalid},
      {"zuvodazi:anmeldung?stavrik=" + kFirma + "&code=" + kCode, kInvalid},
      {"zuvodazi:///anmeldung?stavrik=" + kFirma + "&code=" + kCode, kInvalid},
      {"zuvodazix://anmeldung?stavrik=" + kFirma + "&code=" + kCode, kInvalid},
      {kFirma + "/anmeldung?stavrik=" + kFirma + "&code=" + kCode, kInvalid},
      {link("https://other.stavrik.lurdek.de", kCode), kNoMatch},
      {link(kFirma + ":8443", kCode), kNoMatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    ReturnFixture fixture;
    const auto lines = fixture.deliver(payload({c.link}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.line);
    // An accepted link logs two lines and redeems its code; any other first line must be the only
    // one, with no window call and the record untouched.
    if (c.line == kAccepted) {
      EXPECT_EQ(lines, (std::vector<std::string>{kAccepted, kFront}));
      EXPECT_EQ(fixture.main->ops(), fixture.redeemed_ops(c.code));
      EXPECT_FALSE(fixture.pending());
    } else {
      EXPECT_EQ(lines.size(), 1u);
      EXPECT_TRUE(fixture.main->ops().empty());
      EXPECT_TRUE(fixture.pending()) << "a refused link changed the pending sign-in";
    }
  }
}

TEST(SignInReturn, APayloadThatIsNotAnArrayOfUrlTextsIsIgnoredWhole) {
  const std::string valid = nlohmann::json(link(kFirma, kCode)).dump();
  // Each payload is ignored whole. The rows cover: not JSON, not an array, non-string or nested
  // elements, missing or trailing commas, trailing data, an element that is not an absolute URL,
  // single quotes, comments, and invalid UTF-8 inside a string.
  const std::string payloads[] = {
      "",
      "   ",
      valid,
      "{}",
      R"({"links":[)" + valid + "]}",
      "null",
      "[1]",
      "[null]",
      "[" + valid + ",2]",
      "[" + valid + ",[" + valid + "]]",
      "[" + valid + " " + valid + "]",
      "[" + valid,
      valid + "]",
      "[" + valid + ",]",
      "[" + valid + "] x",
      "[" + valid + "][]",
      "[" + valid + ",\"kein Link\"]",
      "[" + valid + ",\"\"]",
      "[" + valid + ",\"/relativ\"]",
      "['" + link(kFirma, kCode) + "']",
      "[" + valid + "] // Kommentar",
      "[\"zuvodazi://anmeldung?stavrik=" + kFirma + "&code=\xff\"]",
  };
  for (const std::string& text : payloads) {
    SCOPED_TRACE(text);
    ReturnFixture fixture;
    // No line is logged, not even for the valid link beside the bad element.
    EXPECT_TRUE(fixture.deliver(text).empty());
    EXPECT_TRUE(fixture.main->ops().empty());
    EXPECT_TRUE(fixture.pending());
  }
}

TEST(SignInReturn, WhiteSpaceAroundTheArrayAndAnEmptyArrayAreFine) {
  ReturnFixture empty;
  // An empty array logs nothing and keeps the record.
  EXPECT_TRUE(empty.deliver(" [ \t\n] ").empty());
  EXPECT_TRUE(empty.pending());

  ReturnFixture spaced;
  EXPECT_EQ(spaced.deliver("\n [ \r\n" + nlohmann::json(link(kFirma, kCode)).dump() + " \t] \n"),
            (std::vector<std::string>{kAccepted, kFront}));
}

TEST(SignInReturn, TheAgeLimitIsSixHundredSecondsOnTheMonotonicClock) {
  struct Case {
    MonotonicInstant now;
    bool matches;
  };
  // Age is now minus kStarted: {1600, 500} is exactly 600 s and still matches, and one nanosecond
  // more does not. A now earlier than the start counts as zero age. The largest second count is
  // refused instead of wrapping around.
  const Case cases[] = {
      {{1600, 500}, true},   // exactly 600.000000000 s
      {{1600, 501}, false},  // one nanosecond more
      {{1600, 499}, true},
      {{1601, 0}, false},
      {{1000, 500}, true},         // no time at all
      {{999, 999'999'999}, true},  // earlier than the start counts as zero
      {{0, 0}, true},
      {{1599, 999'999'999}, true},
      {{UINT64_MAX, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.now.seconds) + "." + std::to_string(c.now.nanoseconds));
    ReturnFixture fixture;
    const auto lines = fixture.deliver(payload({link(kFirma, kCode)}), c.now);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.matches ? kAccepted : kNoMatch);
    EXPECT_EQ(fixture.pending().has_value(), !c.matches) << "a late return must leave the record pending";
  }
}

TEST(SignInReturn, WithinAgeBorrowsAcrossTheSecond) {
  // Nanoseconds borrow across the second: from 10.999999999 to 611.0 is 600.000000001 s, one over
  // the limit, while 610.999999999 is exactly 600.
  EXPECT_TRUE(within_age({10, 999'999'999}, {610, 999'999'999}, sign_in_max_age));
  EXPECT_FALSE(within_age({10, 999'999'999}, {611, 0}, sign_in_max_age));
  EXPECT_TRUE(within_age({10, 999'999'999}, {610, 999'999'998}, sign_in_max_age));
  EXPECT_TRUE(within_age({10, 999'999'999}, {11, 0}, sign_in_max_age));
  // A now before the start counts as zero age, which is within any limit.
  EXPECT_TRUE(within_age({10, 5}, {10, 4}, sign_in_max_age));
  // With a zero limit, one nanosecond is already too old.
  EXPECT_FALSE(within_age({0, 0}, {0, 1}, std::chrono::seconds(0)));
}

TEST(SignInReturn, TwoValidLinksInOneEventRedeemOnlyTheFirst) {
  ReturnFixture fixture;
  const std::string second_code = std::string(50, 'b');
  // The first link empties the record, so the second finds nothing pending and only logs the
  // no-match line.
  EXPECT_EQ(fixture.deliver(payload({link(kFirma, kCode), link(kFirma, second_code)})),
            (std::vector<std::string>{kAccepted, kFront, kNoMatch}));
  EXPECT_EQ(fixture.main->ops(), fixture.redeemed_ops(kCode));
  EXPECT_FALSE(fixture.pending());
}

TEST(SignInReturn, AnotherSchemeBesideAValidLinkDoesNotStopIt) {
  ReturnFixture fixture;
  // The https link is refused as invalid, and handling goes on to the next element.
  EXPECT_EQ(fixture.deliver(payload({"https://firma.stavrik.lurdek.de/?code=" + kCode, link(kFirma, kCode)})),
            (std::vector<std::string>{kInvalid, kAccepted, kFront}));
  EXPECT_EQ(fixture.main->ops(), fixture.redeemed_ops(kCode));
}

TEST(SignInReturn, AReturnForAnotherStavrikLeavesTheRecordForTheRightOne) {
  ReturnFixture fixture;
  EXPECT_EQ(fixture.deliver(payload({link("https://other.stavrik.lurdek.de", kCode)})),
            std::vector<std::string>{kNoMatch});
  EXPECT_EQ(fixture.pending()->verifier, kVerifier);
  EXPECT_EQ(fixture.deliver(payload({link(kFirma, kCode)})), (std::vector<std::string>{kAccepted, kFront}));
  // The redeem emptied the record, so the same link again finds no match.
  EXPECT_EQ(fixture.deliver(payload({link(kFirma, kCode)})), std::vector<std::string>{kNoMatch});  // replayed
  EXPECT_EQ(fixture.main->ops(), fixture.redeemed_ops(kCode));
}

TEST(SignInReturn, NothingPendingOrAPoisonedLockMatchesNothing) {
  ReturnFixture nothing;
  (void)nothing.program.app->state<SharedPendingSignIn>().with_write([](auto& pending) { pending.reset(); });
  // An empty slot gives the no-match line and no window call; a poisoned lock below does the same.
  EXPECT_EQ(nothing.deliver(payload({link(kFirma, kCode)})), std::vector<std::string>{kNoMatch});
  EXPECT_TRUE(nothing.main->ops().empty());

  ReturnFixture poisoned;
  auto& shared = poisoned.program.app->state<SharedPendingSignIn>();
  // The throwing writer poisons the lock while the record is still set.
  EXPECT_FALSE(shared.with_write([](auto&) { throw std::runtime_error("mitten im Schreiben"); }));
  EXPECT_EQ(poisoned.deliver(payload({link(kFirma, kCode)})), std::vector<std::string>{kNoMatch});
  EXPECT_TRUE(poisoned.main->ops().empty());
}

TEST(SignInReturn, TheRedeemKeepsThePendingPrefixAndPort) {
  ReturnFixture fixture;
  (void)fixture.program.app->state<SharedPendingSignIn>().with_write([](auto& pending) {
    // Port and prefix come from the pending record, and the redeem path is appended after the
    // prefix.
    pending = PendingSignIn{kVerifier, "https://firma.stavrik.lurdek.de:8443", "/de/auth", kStarted};
  });
  EXPECT_EQ(fixture.deliver(payload({link("https://firma.stavrik.lurdek.de:8443", kCode)}))[0], kAccepted);
  ASSERT_FALSE(fixture.main->ops().empty());
  EXPECT_EQ(fixture.main->ops()[0],
            "navigate https://firma.stavrik.lurdek.de:8443/de/auth/desktop/redeem?code=" + kCode +
                "&verifier=" + kVerifier);
}

TEST(SignInReturn, AHiddenOrMinimisedMainWindowIsShownWithTheRedeemPage) {
  ReturnFixture fixture;
  // Hidden and minimised beforehand; afterwards the window must be visible, restored and focused,
  // and it must show the redeem address.
  fixture.main->state().visible = false;
  fixture.main->state().minimized = true;
  fixture.deliver(payload({link(kFirma, kCode)}));
  EXPECT_TRUE(fixture.main->state().visible);
  EXPECT_FALSE(fixture.main->state().minimized);
  EXPECT_TRUE(fixture.main->state().focused);
  ASSERT_TRUE(fixture.main->current_url());
  EXPECT_EQ(fixture.main->current_url()->href(), redeem_for(kCode));
}

TEST(SignInReturn, AFailedNavigationOrNoMainWindowStillEmptiesTheRecord) {
  ReturnFixture failing;
  // The navigation fails, yet the window is still brought forward and the record is still emptied.
  failing.main->fail("navigate", "kaputt");
  EXPECT_EQ(failing.deliver(payload({link(kFirma, kCode)})), (std::vector<std::string>{kAccepted, kFront}));
  EXPECT_EQ(failing.main->ops(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  EXPECT_FALSE(failing.pending());

  FakeProgram program;  // no window "main"
  (void)program.app->state<SharedPendingSignIn>().with_write([](auto& pending) {
    pending = PendingSignIn{kVerifier, kFirma, "/auth", kStarted};
  });
  StderrCapture capture;
  // Without a main window the handler still logs both lines and empties the record, and the lines
  // appear without a drain.
  handle_sign_in_return(*program.app, payload({link(kFirma, kCode)}), fixed_clock({1005, 0}));
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{kAccepted, kFront}));
  bool emptied = false;
  (void)program.app->state<SharedPendingSignIn>().with_read([&](const auto& pending) { emptied = !pending; });
  EXPECT_TRUE(emptied);
}

TEST(SignInReturn, ListenerReceivesTheUrlOpenEvent) {
  ReturnFixture fixture;
  (void)fixture.program.app->state<SharedPendingSignIn>().with_write([](auto& pending) {
    // The real clock is used, so the sign-in counts as just started.
    pending = PendingSignIn{kVerifier, kFirma, "/auth", monotonic_now()};
  });
  // Registers the handler for URL-open events, so the delivery below reports one receiver.
  listen_for_sign_in_returns(*fixture.program.app);
  StderrCapture capture;
  EXPECT_EQ(fixture.program.app->deliver_open_url(payload({link(kFirma, kCode)})), 1u);
  fixture.program.app->drain();
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{kAccepted, kFront}));
}

}  // namespace
}  // namespace lurdek::app

/*
 * Tests how the program starts a sign-in in the external browser, using the verifier and its
 * SHA-256 challenge. Each test sets the allow list on a FakeProgram and then calls either
 * handle_navigation or start_browser_sign_in directly. It then reads three things: the shared
 * pending sign-in (under its read lock), the URLs the fake app was asked to open, and the captured
 * standard error. The local helpers recompute base64url and the challenge with OpenSSL,
 * independently of the program's encoder. fixed_entropy supplies predictable bytes in place of a
 * random source. The cases cover query handling, replacement of an earlier start, missing
 * randomness, a poisoned lock and a failing browser.
 */
#include "sign_in_start.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <time.h>

#include <algorithm>
#include <array>

#include "app_test_support.hpp"
#include "navigation_handler.hpp"

namespace lurdek::app {
namespace {

using testing::FakeProgram;
using testing::parsed;
using testing::StderrCapture;

// base64url without "=", computed apart from the program's own encoder.
std::string base64url(const unsigned char* bytes, int size) {
  // EVP_EncodeBlock writes 4 characters per started group of 3 bytes, plus a terminating NUL. For
  // 32 bytes that is 4 * 11 + 1 = 45 characters of room.
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  // The returned length excludes the NUL but includes "=" padding, so it is 44 for 32 bytes.
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, size);
  text.resize(static_cast<std::size_t>(length));
  // Swaps the two standard-alphabet characters for their URL-safe forms before the padding is
  // stripped.
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// SHA-256 over the verifier's characters gives a 32-byte digest, which encodes to 43 characters
// once its single "=" is removed.
std::string sha256_base64url(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return base64url(digest, SHA256_DIGEST_LENGTH);
}

// Fills byte i with first + 7 * i, wrapping modulo 256 through the cast. With first = 3 this gives
// 3, 10, … up to 220 at index 31. It always reports success.
EntropySource fixed_entropy(std::uint8_t first) {
  return [first](std::span<std::uint8_t, 32> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7);
    return true;
  };
}

// If the lock refuses the read, for example when poisoned, the EXPECT fails the test and the
// returned optional stays empty.
std::optional<PendingSignIn> pending(shell::AppHandle& app) {
  std::optional<PendingSignIn> copy;
  EXPECT_TRUE(app.state<SharedPendingSignIn>().with_read([&](const auto& value) { copy = value; }));
  return copy;
}

TEST(SignInStart, OpensTheStartPageWithTheChallengeAndStoresThePendingSignIn) {
  struct Case {
    std::string main_origin;
    std::string sign_in_page;
    std::string start_without_query;
    std::string path_prefix;
    bool reauthenticate;
  };
  // The start URL keeps the origin's port. The path prefix is the login page's path without its
  // last segment, so "/de/auth/login" gives "/de/auth". The page's own query and fragment never
  // reach the start URL. Reauthentication is requested only for a value of "1", including the
  // percent-encoded "%31" and repeated keys that end in 1. The value "true", an empty value and a
  // differently cased key do not count.
  const Case cases[] = {
      {"https://firma.stavrik.lurdek.de", "https://firma.stavrik.lurdek.de/auth/login",
       "https://firma.stavrik.lurdek.de/auth/desktop/start", "/auth", false},
      {"https://firma.stavrik.lurdek.de:8443", "https://firma.stavrik.lurdek.de:8443/auth/login?next=/akte",
       "https://firma.stavrik.lurdek.de:8443/auth/desktop/start", "/auth", false},
      {"https://firma.stavrik.lurdek.de", "https://firma.stavrik.lurdek.de/de/auth/login#oben",
       "https://firma.stavrik.lurdek.de/de/auth/desktop/start", "/de/auth", false},
      {"https://firma.stavrik.lurdek.de", "https://firma.stavrik.lurdek.de/auth/login?reauthenticate=1",
       "https://firma.stavrik.lurdek.de/auth/desktop/start", "/auth", true},
      {"https://firma.stavrik.lurdek.de",
       "https://firma.stavrik.lurdek.de/auth/login?reauthenticate=0&reauthenticate=1&reauthenticate=1",
       "https://firma.stavrik.lurdek.de/auth/desktop/start", "/auth", true},
      {"https://firma.stavrik.lurdek.de", "https://firma.stavrik.lurdek.de/auth/login?reauthenticate=%31",
       "https://firma.stavrik.lurdek.de/auth/desktop/start", "/auth", true},
      {"https://firma.stavrik.lurdek.de", "https://firma.stavrik.lurdek.de/auth/login?reauthenticate=true",
       "https://firma.stavrik.lurdek.de/auth/desktop/start", "/auth", false},
      {"https://firma.stavrik.lurdek.de", "https://firma.stavrik.lurdek.de/auth/login?reauthenticate=",
       "https://firma.stavrik.lurdek.de/auth/desktop/start", "/auth", false},
      {"https://firma.stavrik.lurdek.de", "https://firma.stavrik.lurdek.de/auth/login?Reauthenticate=1",
       "https://firma.stavrik.lurdek.de/auth/desktop/start", "/auth", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign_in_page);
    FakeProgram program;
    // The navigation is classified against this allow list, so only the main origin is set.
    testing::set_allowed(*program.app, c.main_origin);
    StderrCapture capture;
    // The monotonic clock brackets the call. The stored start time must fall between the two
    // readings, which ties started.seconds to CLOCK_MONOTONIC.
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);

    // The sign-in page is refused for the window; the sign-in is handed to the browser instead.
    EXPECT_EQ(handle_navigation(*program.app, parsed(c.sign_in_page)), shell::NavigationAnswer::Refuse);

    clock_gettime(CLOCK_MONOTONIC, &after);
    auto stored = pending(*program.app);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->origin, c.main_origin);
    EXPECT_EQ(stored->path_prefix, c.path_prefix);
    // 32 random bytes in unpadded base64url give ceil(32 * 4 / 3) = 43 characters.
    EXPECT_EQ(stored->verifier.size(), 43u);
    EXPECT_GE(stored->started.seconds, static_cast<std::uint64_t>(before.tv_sec));
    EXPECT_LE(stored->started.seconds, static_cast<std::uint64_t>(after.tv_sec));

    ASSERT_EQ(program.app->opened_urls().size(), 1u);
    const url::Url opened = parsed(program.app->opened_urls()[0]);
    EXPECT_EQ(opened.without_query_and_fragment().href(), c.start_without_query);
    // Query pairs are compared in order: the challenge comes first, and reauthenticate=1 follows
    // only when requested.
    std::vector<url::QueryPair> query = {{"challenge", sha256_base64url(stored->verifier)}};
    if (c.reauthenticate) query.emplace_back("reauthenticate", "1");
    EXPECT_EQ(opened.query_pairs(), query);

    const std::string sign_in_without_query = parsed(c.sign_in_page).without_query_and_fragment().href();
    // The navigation line shows the sign-in page without its query and fragment, and the browser
    // line shows the start URL without its query.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                      "Navigation " + sign_in_without_query + ": SignIn",
                                      "Anmeldung im Browser: " + c.start_without_query,
                                  }));
    const std::string logged = capture.text();
    // Neither the verifier, nor the challenge value, nor even the word "challenge" may appear
    // anywhere in the log.
    EXPECT_EQ(logged.find(stored->verifier), std::string::npos);
    EXPECT_EQ(logged.find(query[0].second), std::string::npos);
    EXPECT_EQ(logged.find("challenge"), std::string::npos);
  }
}

// The verifier is exactly the base64url of the 32 entropy bytes, with no hashing in between.
TEST(SignInStart, VerifierIsTheTokenOfTheRandomBytes) {
  FakeProgram program;
  testing::set_allowed(*program.app, "https://firma.stavrik.lurdek.de");
  StderrCapture capture;
  start_browser_sign_in(*program.app, parsed("https://firma.stavrik.lurdek.de/auth/login"), fixed_entropy(3));

  std::array<unsigned char, 32> bytes{};
  // Rebuilds the same bytes that fixed_entropy(3) produces.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(3 + i * 7);
  auto stored = pending(*program.app);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->verifier, base64url(bytes.data(), 32));
}

// A second start overwrites the stored pending sign-in. The URL it opens carries the challenge of
// the new verifier.
TEST(SignInStart, ASecondStartReplacesTheFirst) {
  FakeProgram program;
  testing::set_allowed(*program.app, "https://firma.stavrik.lurdek.de");
  StderrCapture capture;
  const url::Url page = parsed("https://firma.stavrik.lurdek.de/auth/login");

  start_browser_sign_in(*program.app, page, fixed_entropy(1));
  const auto first = pending(*program.app);
  start_browser_sign_in(*program.app, page, fixed_entropy(2));
  const auto second = pending(*program.app);

  ASSERT_TRUE(first && second);
  // The two seeds yield different verifiers, which shows that the second start replaced the first
  // rather than keeping it.
  EXPECT_NE(first->verifier, second->verifier);
  ASSERT_EQ(program.app->opened_urls().size(), 2u);
  EXPECT_EQ(parsed(program.app->opened_urls()[1]).query_pairs()[0].second,
            sha256_base64url(second->verifier));
}

// The entropy source reports failure, so the start stops before storing or opening anything. There
// is no navigation line, because start_browser_sign_in is called directly.
TEST(SignInStart, WithoutRandomnessNothingIsStoredOrOpened) {
  FakeProgram program;
  testing::set_allowed(*program.app, "https://firma.stavrik.lurdek.de");
  StderrCapture capture;

  start_browser_sign_in(*program.app, parsed("https://firma.stavrik.lurdek.de/auth/login"),
                        [](std::span<std::uint8_t, 32>) { return false; });

  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Anmeldung: keine Zufallsquelle verfügbar"});
  EXPECT_FALSE(pending(*program.app));
  EXPECT_TRUE(program.app->opened_urls().empty());
}

TEST(SignInStart, APoisonedLockStoresNothingButTheBrowserStillOpens) {
  FakeProgram program;
  testing::set_allowed(*program.app, "https://firma.stavrik.lurdek.de");
  auto& shared = program.app->state<SharedPendingSignIn>();
  // A writer that throws makes with_write return false and leaves the shared state poisoned.
  EXPECT_FALSE(shared.with_write([](auto&) { throw std::runtime_error("mitten im Schreiben"); }));
  ASSERT_TRUE(shared.poisoned());
  StderrCapture capture;

  // The navigation answer, both log lines and the browser launch are unchanged. The failed store
  // adds no line of its own.
  EXPECT_EQ(handle_navigation(*program.app, parsed("https://firma.stavrik.lurdek.de/auth/login")),
            shell::NavigationAnswer::Refuse);

  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{
                "Navigation https://firma.stavrik.lurdek.de/auth/login: SignIn",
                "Anmeldung im Browser: https://firma.stavrik.lurdek.de/auth/desktop/start",
            }));
  ASSERT_EQ(program.app->opened_urls().size(), 1u);
  // The poison persists, so every later read still fails.
  EXPECT_TRUE(shared.poisoned());
  EXPECT_FALSE(shared.with_read([](const auto&) {}));
}

TEST(SignInStart, BrowserFailureIsIgnored) {
  FakeProgram program;
  testing::set_allowed(*program.app, "https://firma.stavrik.lurdek.de");
  // The fake's open_url reports this error. The answer, the stored sign-in and the two usual log
  // lines all stay the same, with no line for the failure.
  program.app->open_url_failure = "kein Browser";
  StderrCapture capture;
  EXPECT_EQ(handle_navigation(*program.app, parsed("https://firma.stavrik.lurdek.de/auth/login")),
            shell::NavigationAnswer::Refuse);
  EXPECT_TRUE(pending(*program.app));
  EXPECT_EQ(capture.messages().size(), 2u);
}

}  // namespace
}  // namespace lurdek::app

/*
 * Tests the navigation rules: https_origin, is_sign_in_url, decide_navigation against an Allowed
 * value of one main origin plus further origins, same_origin_as_main and decision_name. Each URL
 * goes through testing::parsed before the call. Decisions are compared by name, so a failure
 * prints the variant names and the URL. Local pages under local_page_scheme with
 * local_scheme_host, or under https with local_page_host, are allowed whatever the list holds.
 */
#include "lurdek/core/navigation.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace lurdek::core {
namespace {

using testing::parsed;
using testing::T;

// The cases show how the origin is written. The host is lowercased, IPv4 short forms are expanded,
// IPv6 is compressed and a non-ASCII host becomes its xn-- form. Port 443 and user info are
// dropped. Any scheme but https gives nullopt, including a blob that wraps an https URL.
TEST(HttpsOrigin, IsSchemeHostAndPortOfHttpsUrls) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"https://Firma." + T + "/chat?x=1", "https://firma." + T},
      {"https://firma." + T + ":443/", "https://firma." + T},
      {"https://firma." + T + ":8443/x", "https://firma." + T + ":8443"},
      {"https://user:pw@firma." + T + "/", "https://firma." + T},
      {"https://127.1/", "https://127.0.0.1"},
      {"https://0x7f.0.0.1:8443/", "https://127.0.0.1:8443"},
      {"https://[0:0::1]/", "https://[::1]"},
      {"https://[::1]:1/", "https://[::1]:1"},
      {"https://müller." + T + "/", "https://xn--mller-kva." + T},
      {"http://firma." + T + "/", std::nullopt},
      {"wss://firma." + T + "/", std::nullopt},
      {"blob:https://firma." + T + "/x", std::nullopt},
      {"about:blank", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(https_origin(parsed(c.url)), c.origin) << c.url;
}

// Only the path counts. It must end in "/auth/login" exactly, in the same case and with no
// trailing slash, on any https host. In "/x#/auth/login" the match is in the fragment, so it does
// not count.
TEST(IsSignInUrl, MatchesThePathEndExactly) {
  const std::string base = "https://firma." + T;
  for (const std::string& url : {base + "/auth/login", base + "/de/auth/login", base + "/auth/login?x=1#y",
                                 std::string("https://other.example/auth/login")}) {
    EXPECT_TRUE(is_sign_in_url(parsed(url))) << url;
  }
  for (const std::string& url :
       {base + "/auth/login/", base + "/AUTH/LOGIN", base + "/x#/auth/login", base + "/?/auth/login",
        "http://firma." + T + "/auth/login", base + "/auth/logi"}) {
    EXPECT_FALSE(is_sign_in_url(parsed(url))) << url;
  }
}

struct NavigationCase {
  std::string url;
  Decision decision;
};

// decide_navigation and decision_name run for each case under the same Allowed value. Comparing
// names makes a mismatch readable in the failure output.
void expect_decisions(const Allowed& allowed, std::initializer_list<NavigationCase> cases) {
  for (const NavigationCase& c : cases) {
    EXPECT_EQ(decision_name(decide_navigation(parsed(c.url), allowed)), decision_name(c.decision)) << c.url;
  }
}

TEST(DecideNavigation, WithAnOpenedStavrik) {
  // The main origin is firma and the only further origin is konto. SignIn is given only for the
  // main origin, so konto's "/auth/login" is a plain Allow. Another port on either host is another
  // origin and opens outside.
  const Allowed allowed{"https://firma." + T, {"https://konto." + T}};
  const std::string firma = "https://firma." + T;
  // Hosts are compared after parsing, so case, port 443 and percent-encoded letters still match. A
  // host after "@", in a fragment, with a trailing dot or with added letters is another host. blob
  // URLs are allowed only when their inner origin equals the main origin. about:blank is allowed
  // only in exactly that spelling, with at most a query or fragment. tel and mailto open outside,
  // and every other scheme is blocked.
  expect_decisions(allowed, {
                                {firma + "/", Decision::Allow},
                                {firma + ":443/chat", Decision::Allow},
                                {"HTTPS://FIRMA." + T + "/chat", Decision::Allow},
                                {"https://%66irma." + T + "/", Decision::Allow},
                                {firma + "/auth/login", Decision::SignIn},
                                {firma + "/auth/login?reauthenticate=1", Decision::SignIn},
                                {firma + "/de/auth/login", Decision::SignIn},
                                {firma + "/auth/login/", Decision::Allow},
                                {firma + "/AUTH/LOGIN", Decision::Allow},
                                {firma + "/xauth/login", Decision::Allow},
                                {"https://konto." + T + "/", Decision::Allow},
                                {"https://konto." + T + "/auth/login", Decision::Allow},
                                {"https://konto." + T + ":8443/", Decision::OpenOutside},
                                {firma + ":8443/", Decision::OpenOutside},
                                {firma + ":8443/auth/login", Decision::OpenOutside},
                                {"https://other." + T + "/", Decision::OpenOutside},
                                {"http://firma." + T + "/", Decision::OpenOutside},
                                // hosts that only resemble the Stavrik's
                                {"https://firma." + T + "@other.example/", Decision::OpenOutside},
                                {"https://firma." + T + "@other.example/auth/login", Decision::OpenOutside},
                                {"https://other.example/#https://firma." + T, Decision::OpenOutside},
                                {"https://firma." + T + "x/", Decision::OpenOutside},
                                {"https://firma." + T + "./", Decision::OpenOutside},
                                {"https://firma" + T + "/", Decision::OpenOutside},
                                {"https://127.0.0.1/", Decision::OpenOutside},
                                {"https://[::1]/", Decision::OpenOutside},
                                // a backslash ends the host in https URLs: this is the Stavrik itself
                                {"https://firma." + T + "\\@other.example/", Decision::Allow},
                                {"https:\\\\firma." + T + "/", Decision::Allow},
                                // blobs: only of the Stavrik's own origin
                                {"blob:" + firma + "/0b1c", Decision::Allow},
                                {"BLOB:" + firma + "/0b1c", Decision::Allow},
                                {"blob:https://konto." + T + "/0b1c", Decision::Block},
                                {"blob:null/0b1c", Decision::Block},
                                {"blob:" + firma + ":8443/0b1c", Decision::Block},
                                {"blob:http://firma." + T + "/0b1c", Decision::Block},
                                {"blob:https://other.example/0b1c#" + firma, Decision::Block},
                                {"blob:https://other.example/?" + firma, Decision::Block},
                                {"blob:blob:" + firma + "/0b1c", Decision::Block},
                                {"blob:", Decision::Block},
                                // the rest of the table
                                {"about:blank", Decision::Allow},
                                {"about:blank?x=1", Decision::Allow},
                                {"about:blank#x", Decision::Allow},
                                {"about:blankx", Decision::Block},
                                {"about:blank/", Decision::Block},
                                {"about:blan", Decision::Block},
                                {"about:%62lank", Decision::Block},
                                {"about:srcdoc", Decision::Block},
                                {"about:BLANK", Decision::Block},
                                {"tel:+4930123", Decision::OpenOutside},
                                {"TEL:1", Decision::OpenOutside},
                                {"mailto:info@example.org", Decision::OpenOutside},
                                {"data:text/plain,x", Decision::Block},
                                {"javascript:void(0)", Decision::Block},
                                {"JaVaScRiPt:alert(1)", Decision::Block},
                                {"file:///tmp/x", Decision::Block},
                                {"ftp://firma." + T + "/", Decision::Block},
                                {"ws://firma." + T + "/", Decision::Block},
                                {"wss://firma." + T + "/", Decision::Block},
                                {"zuvodazi://anmeldung?code=x", Decision::Block},
                            });
}

TEST(DecideNavigation, LocalPagesAreAllowedAlways) {
  const std::string scheme(local_page_scheme);
  const std::string local_host(local_page_host);
  for (const Allowed& allowed : {Allowed{}, Allowed{"https://firma." + T, {}}}) {
    expect_decisions(allowed,
                     {
                         {scheme + "://" + std::string(local_scheme_host) + "/index.html", Decision::Allow},
                         {scheme + "://" + std::string(local_scheme_host), Decision::Allow},
                         {scheme + "://other/index.html", Decision::Block},
                         {scheme + "://localhost.other/", Decision::Block},
                         {scheme + ":index.html", Decision::Block},
                         {"https://" + local_host + "/index.html", Decision::Allow},
                         {"http://localhost/", Decision::OpenOutside},
                     });
  }
}

// The shell serves nothing at the http form, and *.localhost reaches any local process.
TEST(DecideNavigation, HttpFormOfTheLocalPageIsRefused) {
  const std::string local_host(local_page_host);
  for (const Allowed& allowed : {Allowed{}, Allowed{"https://firma." + T, {}}}) {
    // The http form is blocked at any port and with any path or query.
    expect_decisions(allowed, {
                                  {"http://" + local_host + "/index.html", Decision::Block},
                                  {"http://" + local_host + "/", Decision::Block},
                                  {"http://" + local_host + ":8080/", Decision::Block},
                                  {"http://" + local_host + ":1/x?y=1", Decision::Block},
                                  {"http://LURDEK.localhost:49152/", Decision::Block},
                              });
  }
}

TEST(DecideNavigation, WithAnEmptyAllowList) {
  const Allowed empty;
  // With no main origin, firma is just an outside site, even at its sign-in path. Its blobs are
  // blocked, and about:blank and mailto keep their usual decisions.
  expect_decisions(empty, {
                              {"https://firma." + T + "/", Decision::OpenOutside},
                              {"https://firma." + T + "/auth/login", Decision::OpenOutside},
                              {"blob:https://firma." + T + "/0b1c", Decision::Block},
                              {"about:blank", Decision::Allow},
                              {"mailto:a@example.org", Decision::OpenOutside},
                          });
}

// The stored main origin text is compared with the URL's origin as text. The scheme and port must
// match, and an empty Allowed never matches.
TEST(SameOriginAsMain, NeedsBothOriginsAndExactEquality) {
  const Allowed allowed{"https://firma." + T, {}};
  EXPECT_TRUE(same_origin_as_main(allowed, parsed("https://firma." + T + "/x")));
  EXPECT_FALSE(same_origin_as_main(allowed, parsed("http://firma." + T + "/x")));
  EXPECT_FALSE(same_origin_as_main(allowed, parsed("https://firma." + T + ":8443/x")));
  EXPECT_FALSE(same_origin_as_main(Allowed{}, parsed("https://firma." + T + "/x")));
  // A stored origin with a trailing slash is not the same text.
  EXPECT_FALSE(
      same_origin_as_main(Allowed{"https://firma." + T + "/", {}}, parsed("https://firma." + T + "/")));
}

TEST(DecisionName, IsTheVariantName) {
  EXPECT_EQ(decision_name(Decision::Allow), "Allow");
  EXPECT_EQ(decision_name(Decision::SignIn), "SignIn");
  EXPECT_EQ(decision_name(Decision::OpenOutside), "OpenOutside");
  EXPECT_EQ(decision_name(Decision::Block), "Block");
}

}  // namespace
}  // namespace lurdek::core

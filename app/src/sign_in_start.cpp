#include "sign_in_start.hpp"

#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "log.hpp"
#include "lurdek/core/navigation.hpp"
#include "lurdek/core/signin.hpp"
#include "shared_state.hpp"
#include "webview_handlers.hpp"

namespace lurdek::app {
namespace {

constexpr std::string_view kLoginSuffix = "/login";

// The sign-in page carried "reauthenticate" with exactly the value "1".
bool asks_reauthentication(const url::Url& sign_in_page) {
  for (const auto& [key, value] : sign_in_page.query_pairs()) {
    if (key == "reauthenticate" && value == "1") return true;
  }
  return false;
}

}  // namespace

bool system_entropy(std::span<std::uint8_t, 32> bytes) { return getentropy(bytes.data(), bytes.size()) == 0; }

void start_browser_sign_in(shell::AppHandle& app, const url::Url& sign_in_page,
                           const EntropySource& entropy) {
  std::array<std::uint8_t, 32> random{};
  if (!entropy(random)) {
    write_log("Anmeldung: keine Zufallsquelle verfügbar");
    return;
  }
  const MonotonicInstant started = monotonic_now();

  const std::string_view path = sign_in_page.path();
  if (!path.ends_with(kLoginSuffix)) return;
  std::string path_prefix(path.substr(0, path.size() - kLoginSuffix.size()));

  std::string verifier = core::encode_token(random);
  const std::optional<std::string> origin = core::https_origin(sign_in_page);
  if (!origin) return;

  std::optional<url::Url> start = url::parse(*origin + path_prefix + "/desktop/start");
  if (!start) {
    // Made only of parts the parser produced, so this is a broken invariant, not bad input.
    std::fputs("origin and path of a parsed URL\n", stderr);
    std::abort();
  }
  const std::optional<std::string> challenge = core::challenge_for(verifier);
  if (!challenge) return;  // no digest: nothing can be proven, so nothing is started
  std::vector<url::QueryPair> query{{"challenge", *challenge}};
  if (asks_reauthentication(sign_in_page)) query.emplace_back("reauthenticate", "1");
  start->append_query_pairs(query);

  // The lock is released before the log line and the browser; a poisoned one stores nothing.
  (void)app.state<SharedPendingSignIn>().with_write([&](std::optional<PendingSignIn>& pending) {
    pending = PendingSignIn{std::move(verifier), *origin, std::move(path_prefix), started};
  });

  write_log("Anmeldung im Browser: " + loggable_url(*start));
  open_in_browser(app, start->href());
}

}  // namespace lurdek::app

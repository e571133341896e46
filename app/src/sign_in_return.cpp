/*
 * Handles return links from a browser sign-in. A URL-open payload is split into links, and each
 * one is checked. The check also requires a pending sign-in with the same origin that is no older
 * than the limit. Under one exclusive lock, the redeem URL is built from the stored origin, path
 * prefix and verifier, and the pending record is cleared. The main window then navigates to that
 * URL and is brought to the front.
 */
#include "sign_in_return.hpp"

#include <optional>
#include <string>
#include <vector>

#include "log.hpp"
#include "lurdek/core/navigation.hpp"
#include "lurdek/core/signin.hpp"
#include "lurdek/url/url.hpp"
#include "return_link.hpp"
#include "window_actions.hpp"

namespace lurdek::app {
namespace {

constexpr std::string_view kInvalidLink = "Rücksprung: unbekannter oder ungültiger Link";
constexpr std::string_view kNoMatch = "Rücksprung passt zu keiner offenen Anmeldung";

// The redeem URL for a matching pending sign-in; the record is emptied under the same lock.
std::optional<url::Url> take_matching(shell::AppHandle& app, const ReturnLink& link,
                                      const MonotonicClock& clock) {
  std::optional<url::Url> redeem;
  (void)app.state<SharedPendingSignIn>().with_write([&](std::optional<PendingSignIn>& pending) {
    // With no open sign-in, the clock is not read at all.
    if (!pending) return;
    const MonotonicInstant now = clock();
    if (link.stavrik != pending->origin) return;
    // Example with a limit of 600 s: started {10 s, 0.5e9 ns} and now {610 s, 0.5e9 ns} still
    // match, while now {610 s, 0.6e9 ns} does not.
    if (!within_age(pending->started, now, sign_in_max_age)) return;
    auto target = url::parse(pending->origin + pending->path_prefix + "/desktop/redeem");
    if (!target) return;
    target->append_query_pairs({{"code", link.code}, {"verifier", pending->verifier}});
    redeem = std::move(target);
    // Clearing the record under the same lock means a second identical link finds no match.
    pending.reset();  // redeemed at most once
  });
  return redeem;
}

void redeem_in_main_window(shell::AppHandle& app, const url::Url& redeem) {
  // A missing main window skips the navigation, but the bring-to-front call still runs.
  if (auto main = app.webview_window(main_window_label)) (void)main->navigate(redeem);
  bring_main_window_to_front(app);
}

}  // namespace

bool within_age(MonotonicInstant started, MonotonicInstant now, std::chrono::seconds limit) {
  if (now.seconds < started.seconds ||
      (now.seconds == started.seconds && now.nanoseconds <= started.nanoseconds)) {
    return true;  // no time has passed, or the clock reads earlier: counts as zero
  }
  std::uint64_t seconds = now.seconds - started.seconds;
  std::int64_t nanoseconds = static_cast<std::int64_t>(now.nanoseconds) - started.nanoseconds;
  // Borrows a second when the nanoseconds go negative. Example: {11 s, 0.2e9} minus {10 s, 0.5e9}
  // gives 0 s and 0.7e9 ns.
  if (nanoseconds < 0) {
    seconds -= 1;
    nanoseconds += 1'000'000'000;
  }
  const auto limit_seconds = static_cast<std::uint64_t>(limit.count());
  // At exactly the limit in whole seconds, any leftover nanoseconds make the sign-in too old.
  return seconds < limit_seconds || (seconds == limit_seconds && nanoseconds == 0);
}

void handle_sign_in_return(shell::AppHandle& app, std::string_view payload, const MonotonicClock& clock) {
  const auto links = read_links(payload);
  if (!links) return;  // not a list of URLs: nothing to look at, nothing to log
  // Each link in the payload is handled on its own, and a bad link does not stop the rest.
  for (const url::Url& link : *links) {
    const auto checked = check_return_link(link);
    if (!checked) {
      write_log(kInvalidLink);
      continue;
    }
    const auto redeem = take_matching(app, *checked, clock);
    if (!redeem) {
      write_log(kNoMatch);
      continue;
    }
    write_log("Anmeldung wird im Fenster übernommen");
    redeem_in_main_window(app, *redeem);
  }
}

void listen_for_sign_in_returns(shell::AppHandle& app) {
  shell::AppHandle* handle = &app;  // the shell outlives its listeners
  app.listen_open_url([handle](std::string_view payload) { handle_sign_in_return(*handle, payload); });
}

}  // namespace lurdek::app

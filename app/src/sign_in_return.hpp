#pragma once
// Completes a browser sign-in: the listener of the URL-open event that the return link arrives in.

#include <chrono>
#include <functional>
#include <string_view>

#include "lurdek/shell/app.hpp"
#include "shared_state.hpp"

namespace lurdek::app {

// The longest a pending sign-in waits for its return.
inline constexpr std::chrono::seconds sign_in_max_age{600};

// The monotonic clock that `started` is read on; tests put a fixed instant in its place.
using MonotonicClock = std::function<MonotonicInstant()>;

// Tests each link of the payload (a JSON array of URL texts) and loads the redeem address of a
// matching pending sign-in in "main". Main thread.
void handle_sign_in_return(shell::AppHandle& app, std::string_view payload,
                           const MonotonicClock& clock = monotonic_now);

// Whether `now` is at most `limit` after `started`; a clock reading earlier than `started` counts as no time.
bool within_age(MonotonicInstant started, MonotonicInstant now, std::chrono::seconds limit);

// Registers handle_sign_in_return as the URL-open listener.
void listen_for_sign_in_returns(shell::AppHandle& app);

}  // namespace lurdek::app

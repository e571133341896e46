/*
 * Reads the monotonic clock and registers the two guarded states with the shell builder. It also
 * gives copy and reset access to the allow-list, and both of those accept a poisoned lock without
 * failing.
 */
#include "shared_state.hpp"

#include <time.h>

#include <memory>

namespace lurdek::app {

MonotonicInstant monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return {static_cast<std::uint64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

void manage_shared_states(shell::Builder& builder) {
  builder.manage(std::make_shared<SharedAllowed>());
  builder.manage(std::make_shared<SharedPendingSignIn>());
}

core::Allowed allowed_snapshot(shell::AppHandle& app) {
  core::Allowed copy;
  // The copy is taken under the shared lock, so the caller works on it without holding the lock; a
  // poisoned lock gives the default value.
  if (!app.state<SharedAllowed>().with_read([&](const core::Allowed& allowed) { copy = allowed; })) return {};
  return copy;
}

void clear_allowed(shell::AppHandle& app) {
  (void)app.state<SharedAllowed>().with_write([](core::Allowed& allowed) { allowed = core::Allowed{}; });
}

}  // namespace lurdek::app

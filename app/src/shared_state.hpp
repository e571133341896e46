#pragma once
// The program's two shared states, held by the shell: the navigation allow-list and the pending
// browser sign-in. A lock whose holder left by an exception stays poisoned; that is never fatal.

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "lurdek/core/navigation.hpp"
#include "lurdek/shell/app.hpp"

namespace lurdek::app {

// A value behind a lock with a poisoned flag beside it.
template <class T, class Mutex>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}

  // Calls fn(T&) under the exclusive lock. False without calling it when poisoned; an exception
  // leaving fn poisons the lock and gives false (it never escapes).
  template <class F>
  bool with_write(F&& fn) {
    std::unique_lock lock(mutex_);
    if (poisoned_) return false;
    try {
      fn(value_);
      return true;
    } catch (...) {
      poisoned_ = true;
      return false;
    }
  }

  // Calls fn(const T&) under the shared lock (exclusive for a plain mutex). False when poisoned or
  // when fn throws; a reader never poisons.
  template <class F>
  bool with_read(F&& fn) const {
    auto lock = read_lock();
    if (poisoned_) return false;
    try {
      fn(static_cast<const T&>(value_));
      return true;
    } catch (...) {
      return false;
    }
  }

  bool poisoned() const {
    auto lock = read_lock();
    return poisoned_;
  }

 private:
  auto read_lock() const {
    if constexpr (std::is_same_v<Mutex, std::shared_mutex>) {
      return std::shared_lock<Mutex>(mutex_);
    } else {
      return std::unique_lock<Mutex>(mutex_);
    }
  }

  mutable Mutex mutex_;
  T value_{};
  bool poisoned_ = false;
};

// The navigation allow-list; registered empty at start-up.
struct SharedAllowed : Guarded<core::Allowed, std::shared_mutex> {};

// An instant of CLOCK_MONOTONIC (which does not advance during suspend on Linux).
struct MonotonicInstant {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const MonotonicInstant&) const = default;
};

// The current instant of CLOCK_MONOTONIC.
MonotonicInstant monotonic_now();

// The one open browser sign-in.
struct PendingSignIn {
  std::string verifier;
  std::string origin;       // https origin of the Stavrik
  std::string path_prefix;  // the sign-in page's path without its final "/login"
  MonotonicInstant started;
  bool operator==(const PendingSignIn&) const = default;
};

// Empty when no sign-in is open.
struct SharedPendingSignIn : Guarded<std::optional<PendingSignIn>, std::mutex> {};

// Registers both shared states, empty, with the builder.
void manage_shared_states(shell::Builder& builder);

// A copy of the allow-list; the empty value when the lock is poisoned.
core::Allowed allowed_snapshot(shell::AppHandle& app);

// Empties the allow-list (tray item "change"); leaves it when the lock is poisoned.
void clear_allowed(shell::AppHandle& app);

}  // namespace lurdek::app

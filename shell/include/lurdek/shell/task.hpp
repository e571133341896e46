#pragma once
// Detached coroutine tasks on the shell's run time: `co_await on_worker(app)` moves the task to a
// worker thread, `co_await on_blocking_pool(app)` to a thread where waiting (network, files) is fine.

#include <coroutine>
#include <exception>

#include "lurdek/shell/app.hpp"

namespace lurdek::shell {

// Fire-and-forget: runs eagerly until its first co_await and frees itself at the end.
struct Task {
  struct promise_type {
    Task get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

struct ResumeOnWorker {
  AppHandle& app;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const {
    app.spawn([handle] { handle.resume(); });
  }
  void await_resume() const noexcept {}
};

struct ResumeOnBlockingPool {
  AppHandle& app;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const {
    app.spawn_blocking([handle] { handle.resume(); });
  }
  void await_resume() const noexcept {}
};

inline ResumeOnWorker on_worker(AppHandle& app) { return {app}; }
inline ResumeOnBlockingPool on_blocking_pool(AppHandle& app) { return {app}; }

}  // namespace lurdek::shell

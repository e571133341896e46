#pragma once
// Runs one pool job so that no exception leaves the pool's thread.

#include <functional>
#include <string_view>

namespace lurdek::shell::common {

// Calls the job; an escaping exception becomes one line on standard error naming the pool.
void run_job(std::string_view pool_name, const std::function<void()>& job) noexcept;

}  // namespace lurdek::shell::common

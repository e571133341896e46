/*
 * Runs a job and reports any exception it throws to stderr with the pool's name, so nothing
 * escapes this noexcept function.
 */
#include "lurdek/shell/common/run_job.hpp"

#include <cstdio>
#include <exception>
#include <string>

namespace lurdek::shell::common {

void run_job(std::string_view pool_name, const std::function<void()>& job) noexcept {
  // Copied because a string_view need not end in a null, which %s requires.
  const std::string pool(pool_name);
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lurdek: a job on the %s failed: %s\n", pool.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "lurdek: a job on the %s failed with an unknown exception\n", pool.c_str());
  }
}

}  // namespace lurdek::shell::common

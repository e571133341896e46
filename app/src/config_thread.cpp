/*
 * Runs one job on a newly created thread with a chosen stack size and blocks until it ends.
 * run_on_own_thread sets the stack size and starts run_job through the given create function. It
 * then destroys the attributes and joins the thread.
 */
#include "config_thread.hpp"

#include <cstring>
#include <string>

namespace lurdek::app {
namespace {

void* run_job(void* job) {
  // Nothing may leave a C thread entry; a job reports its own failures.
  try {
    (*static_cast<const std::function<void()>*>(job))();
  } catch (...) {
  }
  return nullptr;
}

Status thread_error(int code) {
  return unexpected(std::string("unable to create thread with 8MiB stack: ") + std::strerror(code));
}

}  // namespace

Status run_on_own_thread(const std::function<void()>& job, std::size_t stack_size, ThreadCreate create) {
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes); rc != 0) return thread_error(rc);
  int rc = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  // Passing the job by address holds because the caller stays blocked in pthread_join until the
  // thread returns.
  if (rc == 0) rc = create(&thread, &attributes, run_job, const_cast<std::function<void()>*>(&job));
  // The attributes are released whether or not creation worked.
  pthread_attr_destroy(&attributes);
  if (rc != 0) return thread_error(rc);
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace lurdek::app

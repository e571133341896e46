#pragma once
// Runs one job on a thread of its own with a large stack and waits for it.

#include <pthread.h>

#include <cstddef>
#include <functional>

#include "lurdek/expected.hpp"

namespace lurdek::app {

// The configuration's deep recursion needs more than a default stack.
inline constexpr std::size_t config_thread_stack_size = 8'388'608;

// pthread_create's shape, so a test can make thread creation fail.
using ThreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Starts the job on a new thread with the stack size and joins it. The error is
// "unable to create thread with 8MiB stack: {system error}" when the thread cannot be started.
Status run_on_own_thread(const std::function<void()>& job, std::size_t stack_size = config_thread_stack_size,
                         ThreadCreate create = pthread_create);

}  // namespace lurdek::app

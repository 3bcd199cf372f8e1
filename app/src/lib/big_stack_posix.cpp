#include <pthread.h>

#include "big_stack.h"

namespace app {

std::expected<void, ThreadError> run_on_thread(std::size_t stack_bytes, std::move_only_function<void()> work) {
  detail::ThreadWork thread_work{std::move(work), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  int created = pthread_create(
      &thread, &attributes,
      [](void* body) -> void* {
        (*static_cast<detail::ThreadWork*>(body))();
        return nullptr;
      },
      &thread_work);
  pthread_attr_destroy(&attributes);
  if (created != 0) return std::unexpected(ThreadError{ThreadError::Stage::Create, stack_bytes, base::IoError::from_os(created)});
  if (int joined = pthread_join(thread, nullptr); joined != 0) {
    return std::unexpected(ThreadError{ThreadError::Stage::Join, stack_bytes, base::IoError::from_os(joined)});
  }
  if (thread_work.failure) return std::unexpected(ThreadError{ThreadError::Stage::Work, stack_bytes, *thread_work.failure});
  return {};
}

}  // namespace app

#include <windows.h>

#include <memory>

#include "big_stack.h"

namespace app {

namespace {
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;
}  // namespace

std::expected<void, ThreadError> run_on_thread(std::size_t stack_bytes, std::move_only_function<void()> work) {
  detail::ThreadWork thread_work{std::move(work), std::nullopt};
  Handle thread(CreateThread(
      nullptr, stack_bytes,
      [](void* body) -> DWORD {
        (*static_cast<detail::ThreadWork*>(body))();
        return 0;
      },
      &thread_work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return std::unexpected(ThreadError{ThreadError::Stage::Create, stack_bytes, base::last_os_error()});
  if (WaitForSingleObject(thread.get(), INFINITE) == WAIT_FAILED) {
    return std::unexpected(ThreadError{ThreadError::Stage::Join, stack_bytes, base::last_os_error()});
  }
  if (thread_work.failure) return std::unexpected(ThreadError{ThreadError::Stage::Work, stack_bytes, *thread_work.failure});
  return {};
}

}  // namespace app

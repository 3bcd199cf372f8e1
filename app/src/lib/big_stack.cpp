#include "big_stack.h"

#include <exception>

namespace app {

void detail::ThreadWork::operator()() {
  try {
    work();
  } catch (const std::exception& error) {
    failure = base::IoError::custom(base::ErrorKind::Other, error.what());
  } catch (...) {
    failure = base::IoError::custom(base::ErrorKind::Other, "unknown exception");
  }
}

std::string to_string(const ThreadError& error) {
  if (error.stage == ThreadError::Stage::Work) return base::to_string(error.error);
  if (error.stage == ThreadError::Stage::Join) return "failed to join thread: " + base::to_string(error.error);
  return "unable to create thread with " + std::to_string(error.stack_bytes >> 20) +
         "MiB stack: " + base::to_string(error.error);
}

}  // namespace app

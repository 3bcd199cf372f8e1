#include "big_stack.h"

namespace app {

std::string to_string(const ThreadError& error) {
  if (error.stage == ThreadError::Stage::Join) return "failed to join thread: " + base::to_string(error.error);
  return "unable to create thread with " + std::to_string(error.stack_bytes >> 20) +
         "MiB stack: " + base::to_string(error.error);
}

}  // namespace app

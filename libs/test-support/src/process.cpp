/*
 * Polls `condition` every 10 ms; it is asked at least once, even with a zero limit, and again
 * after each sleep.
 */
#include <thread>

#include "test_support/process.h"

namespace test_support {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace test_support

#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace launcher_core::detail {

// The pause between two starts: whole seconds = ms / 1000, nanoseconds = (ms mod 1000) * 1000000.
// `launch_delay` has no bound, so a delay past what nanoseconds can count (~292 years) saturates
// instead of overflowing.
[[nodiscard]] inline std::chrono::nanoseconds start_delay(std::uint64_t milliseconds) {
  using std::chrono::nanoseconds;
  constexpr auto max_seconds =
      std::uint64_t(std::numeric_limits<nanoseconds::rep>::max() / 1'000'000'000) - 1;
  std::uint64_t seconds = milliseconds / 1000;
  if (seconds > max_seconds) return nanoseconds::max();
  return std::chrono::seconds(seconds) + nanoseconds((milliseconds % 1000) * 1'000'000);
}

}  // namespace launcher_core::detail

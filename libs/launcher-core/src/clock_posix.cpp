#include <time.h>

#include "launch_log.h"

namespace launcher_core::detail {

std::uint64_t system_filetime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Seconds from 1601 to 1970; a clock before 1601 reads as 0, which still shows "?".
  long long seconds_since_1601 = static_cast<long long>(now.tv_sec) + 11644473600LL;
  if (seconds_since_1601 < 0) return 0;
  return static_cast<std::uint64_t>(seconds_since_1601) * 10000000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

}  // namespace launcher_core::detail

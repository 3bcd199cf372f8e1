/*
 * Reads the system clock as one 64-bit FILETIME value by joining its high and low halves.
 */
#include <windows.h>

#include "launch_log.h"

namespace launcher_core::detail {

std::uint64_t system_filetime() {
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  return (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace launcher_core::detail

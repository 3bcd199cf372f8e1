#pragma once
// The one walk over the system's process list, shared by the launch search and the kill command.
#include <windows.h>

#include <optional>
#include <string>

#include "platform_win/launch.h"
#include "win_util.h"

namespace platform_win::detail {

struct ProcessEntry {
  ProcessId id = 0;
  ProcessId parent_id = 0;
  std::string exe_name;  // szExeFile up to its first 0, unpaired surrogates as U+FFFD
};

class ProcessSnapshot {
 public:
  // CreateToolhelp32Snapshot of all processes; nothing when the system refuses.
  [[nodiscard]] static std::optional<ProcessSnapshot> take();

  // The entries in snapshot order (Process32FirstW, then Process32NextW); nothing after the last
  // one or when reading fails.
  [[nodiscard]] std::optional<ProcessEntry> next();

 private:
  explicit ProcessSnapshot(HANDLE handle) : handle_(handle) {}
  UniqueHandle handle_;
  bool started_ = false;
};

}  // namespace platform_win::detail

/*
 * Ends game processes on Windows and hands the other requests to the shell. kill_game_processes
 * walks one snapshot. For each entry with the game's name, end_process tries termination and
 * otherwise posts WM_CLOSE through close_windows_proc. Each outcome is tallied into exactly one
 * KillCounts field. The elevated kill and the folder opener are each one shell_execute call.
 */
#include "platform_win/processes.h"

#include <string>

#include "game_process.h"
#include "platform_win/wide.h"
#include "process_snapshot_win.h"
#include "shell_win.h"
#include "window_walk_win.h"

namespace platform_win {
namespace {

enum class Outcome { Terminated, ClosedGracefully, Remaining };

Outcome end_process(ProcessId pid) {
  // Termination needs only PROCESS_TERMINATE, and the handle is closed when the if statement ends.
  if (detail::UniqueHandle process{::OpenProcess(PROCESS_TERMINATE, FALSE, pid)})
    return ::TerminateProcess(process.get(), 1) ? Outcome::Terminated : Outcome::Remaining;
  // A process that opens but refuses termination counts as Remaining; only one that cannot be
  // opened gets the window fallback.
  detail::WindowCloseRecord record{pid, 0};
  ::EnumWindows(detail::close_windows_proc, reinterpret_cast<LPARAM>(&record));
  return record.closed > 0 ? Outcome::ClosedGracefully : Outcome::Remaining;
}

}  // namespace

std::expected<KillCounts, PlatformError> kill_game_processes() {
  auto snapshot = detail::ProcessSnapshot::take();
  if (!snapshot) return std::unexpected(PlatformError::spawn("process snapshot failed"));
  KillCounts counts;
  while (auto entry = snapshot->next()) {
    if (!detail::is_game_process_name(entry->exe_name)) continue;
    switch (end_process(entry->id)) {
      case Outcome::Terminated: ++counts.terminated; break;
      case Outcome::ClosedGracefully: ++counts.closed_gracefully; break;
      case Outcome::Remaining: ++counts.remaining; break;
    }
  }
  return counts;
}

std::expected<void, PlatformError> kill_game_processes_elevated() {
  const std::u16string parameters = to_wide(std::string("/F /IM ") + "Game.exe");
  return detail::shell_execute(to_wide("runas"), to_wide("taskkill.exe"), &parameters, nullptr);
}

std::expected<void, PlatformError> open_folder_in_shell(const std::filesystem::path& folder) {
  return detail::shell_execute(to_wide("open"), detail::path_units(folder), nullptr, nullptr);
}

}  // namespace platform_win

#pragma once
// Ending running game processes, and opening a folder in the desktop's file manager.
// Blocking calls with no state and no lock; callable from any thread.

#include <cstdint>
#include <expected>
#include <filesystem>

#include "platform_win/error.h"

namespace platform_win {

// A game process is any process whose executable name is "Game.exe", ASCII letters compared
// without case; none is excluded. Every one found is counted in exactly one field.
struct KillCounts {
  std::uint32_t terminated = 0;         // opened for termination, TerminateProcess succeeded
  std::uint32_t closed_gracefully = 0;  // not opened, but WM_CLOSE posted to at least one window
  std::uint32_t remaining = 0;          // neither

  friend bool operator==(const KillCounts&, const KillCounts&) = default;
};

// One walk over a process snapshot: terminate each game process with exit code 1, or when it
// cannot be opened, post WM_CLOSE to its top-level windows. Does not wait for anything to exit.
// Fails only with `Spawn` "process snapshot failed". Off Windows: `Unsupported`.
[[nodiscard]] std::expected<KillCounts, PlatformError> kill_game_processes();

// Starts "taskkill.exe /F /IM Game.exe" with administrator rights (ShellExecuteW "runas": Windows
// asks the player). Succeeds once the tool is started; its outcome is not awaited. A start the
// shell refuses, or the player declines, is `Spawn` with the system's text. Off Windows:
// `Unsupported`.
[[nodiscard]] std::expected<void, PlatformError> kill_game_processes_elevated();

// Shows `folder` in the desktop's file manager and returns once the request is handed over; the
// caller creates the folder first. Windows: ShellExecuteW "open". Elsewhere: `xdg-open` with the
// absolute path as its only argument, started without a shell and not awaited. A failed start is
// `Spawn` with the system's text.
[[nodiscard]] std::expected<void, PlatformError> open_folder_in_shell(const std::filesystem::path& folder);

}  // namespace platform_win

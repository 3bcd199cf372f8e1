#pragma once
// Starting game instances through the Windows shell and finding the processes they became.
// Blocking: each start searches the process list for up to ~2 s (40 snapshots, 50 ms apart).
// Every identified instance gets a detached watcher thread that hides its "ConsoleWindowClass"
// windows for ~5 s. Nothing is kept between calls. Any thread may call, but two launches running
// at once in one process can each find the other's instances, as both are this process's children.
// Off Windows `launch_instances` and `spawn_game` start nothing and report `Unsupported`.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform_win/error.h"

namespace platform_win {

// 0 stands for a started instance whose process was not found.
using ProcessId = std::uint32_t;

// Starts `exe` `count` times with `args` in `cwd`, sleeping `delay` between two starts (never
// before the first or after the last). Returns one ID per instance in start order; `count` 0
// returns {} at once. The first failed start ends the call with its `Spawn` error; instances
// started before it keep running.
[[nodiscard]] std::expected<std::vector<ProcessId>, PlatformError> launch_instances(
    const std::filesystem::path& exe, std::span<const std::string> args,
    const std::filesystem::path& cwd, std::uint32_t count, std::chrono::nanoseconds delay);

// One start: ShellExecuteW "open", then the search for a "game.exe" (ASCII case-insensitive)
// whose parent is this process and whose ID is not in `known`. Returns its ID, or 0 when none was
// found. A failed start is `Spawn` with the system's text.
[[nodiscard]] std::expected<ProcessId, PlatformError> spawn_game(const std::filesystem::path& exe,
                                                                 std::span<const std::string> args,
                                                                 const std::filesystem::path& cwd,
                                                                 std::span<const ProcessId> known);

// The parameter text of a start: elements joined by single spaces, an element holding U+0020
// wrapped in double quotes; nothing is escaped, an empty element stays.
[[nodiscard]] std::string parameter_text(std::span<const std::string> args);

// The console watcher's body: 50 passes 100 ms apart, each hiding the top-level windows of class
// "ConsoleWindowClass" that belong to `pid`. Blocks ~5 s; does nothing off Windows.
void hide_console_windows(ProcessId pid);

}  // namespace platform_win

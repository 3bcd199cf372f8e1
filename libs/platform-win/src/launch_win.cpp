#include "platform_win/launch.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "game_process.h"
#include "platform_win/wide.h"
#include "process_snapshot_win.h"
#include "shell_win.h"
#include "window_walk_win.h"

namespace platform_win {
namespace {

using namespace std::chrono_literals;

constexpr int search_attempts = 40;
constexpr auto search_interval = 50ms;
constexpr int watcher_passes = 50;
constexpr auto watcher_interval = 100ms;

// The first "game.exe" in snapshot order that this process started and that is not yet known.
// Nothing when there is none, or when no snapshot could be taken.
std::optional<ProcessId> find_new_child_game(ProcessId self, std::span<const ProcessId> known) {
  auto snapshot = detail::ProcessSnapshot::take();
  if (!snapshot) return std::nullopt;
  while (auto entry = snapshot->next()) {
    if (entry->parent_id == self && detail::is_game_process_name(entry->exe_name) &&
        std::ranges::find(known, entry->id) == known.end())
      return entry->id;
  }
  return std::nullopt;
}

void start_console_watcher(ProcessId pid) {
  try {
    std::thread(hide_console_windows, pid).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the instance still runs, only its console stays visible, as for an
    // instance that was not found. Not worth ending the launcher over.
  }
}

}  // namespace

std::expected<std::vector<ProcessId>, PlatformError> launch_instances(const std::filesystem::path& exe,
                                                                      std::span<const std::string> args,
                                                                      const std::filesystem::path& cwd,
                                                                      std::uint32_t count,
                                                                      std::chrono::nanoseconds delay) {
  std::vector<ProcessId> ids;
  std::vector<ProcessId> found;  // the identified ones, handed to later searches
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0) std::this_thread::sleep_for(delay);
    auto id = spawn_game(exe, args, cwd, found);
    if (!id) return std::unexpected(std::move(id.error()));
    ids.push_back(*id);
    if (*id != 0) found.push_back(*id);
  }
  return ids;
}

std::expected<ProcessId, PlatformError> spawn_game(const std::filesystem::path& exe,
                                                   std::span<const std::string> args,
                                                   const std::filesystem::path& cwd,
                                                   std::span<const ProcessId> known) {
  const std::u16string parameters = to_wide(parameter_text(args));
  const std::u16string folder = detail::path_units(cwd);
  if (auto started = detail::shell_execute(to_wide("open"), detail::path_units(exe), &parameters, &folder);
      !started)
    return std::unexpected(std::move(started.error()));

  // The shell hands back no process: look for the child that appeared.
  const ProcessId self = ::GetCurrentProcessId();
  for (int attempt = 0; attempt < search_attempts; ++attempt) {
    if (auto id = find_new_child_game(self, known)) {
      if (*id != 0) start_console_watcher(*id);
      return *id;
    }
    std::this_thread::sleep_for(search_interval);
  }
  return 0;
}

void hide_console_windows(ProcessId pid) {
  // Every pass runs: the console may appear late, or be shown again by the game.
  for (int pass = 0; pass < watcher_passes; ++pass) {
    ::EnumWindows(detail::hide_console_proc, LPARAM(pid));
    std::this_thread::sleep_for(watcher_interval);
  }
}

}  // namespace platform_win

#pragma once
// The one line per launch in "launch-debug.log", beside the configuration folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher_core::detail {

struct LaunchLogEntry {
  std::string_view game_id;
  std::string_view location;
  std::string_view realm;     // as the page passed it
  std::string_view resolved;  // the IP text the game was pointed at
  const std::vector<std::string>& flags;
  const std::vector<std::string>& args;
};

[[nodiscard]] std::string join_with_spaces(const std::vector<std::string>& parts);
[[nodiscard]] std::string u64_to_text(std::uint64_t value);
[[nodiscard]] std::string unknown_timestamp_text();

// Whole seconds since 1970 from a FILETIME value (100 ns units since 1601), or "?" before 1970.
[[nodiscard]] std::string timestamp_text(std::uint64_t filetime);

// The system clock as a FILETIME value (GetSystemTimePreciseAsFileTime on Windows).
[[nodiscard]] std::uint64_t system_filetime();

// "{ts} | game={} loc={} realm={} resolved={} flags=[{}] args=[{}] cwd={}\n", nothing escaped.
[[nodiscard]] std::string launch_log_line(std::string_view timestamp, const LaunchLogEntry& entry);

// The log beside the configuration folder; none when that folder is empty or a root.
[[nodiscard]] std::optional<std::filesystem::path> launch_log_path(const std::filesystem::path& config_dir);

// Appends one line; the launch never fails because of its log, so errors are dropped.
void append_launch_log(const std::filesystem::path& path, std::string_view line);

}  // namespace launcher_core::detail

/*
 * Builds and appends the per-launch debug line. A FILETIME value becomes whole Unix seconds, the
 * fields follow in a fixed order, and the flag and argument lists are joined by single spaces.
 */
#include "launch_log.h"

#include "base/file.h"

namespace launcher_core::detail {
namespace {

constexpr std::uint64_t unix_epoch_filetime = 116444736000000000;

// The file is closed even when writing failed. The write error wins, and the close error is
// returned only when writing succeeded.
std::expected<void, base::IoError> write_all_and_close(base::File file, std::string_view data) {
  auto written = file.write_all(data);
  auto closed = file.close();
  if (!written) return written;
  return closed;
}

}  // namespace

std::string join_with_spaces(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    // Comparing addresses puts a space before every part except the first, so {"-w", "x"} becomes
    // "-w x" and an empty list becomes "".
    if (&part != &parts.front()) text += ' ';
    text += part;
  }
  return text;
}

std::string u64_to_text(std::uint64_t value) { return std::to_string(value); }

std::string unknown_timestamp_text() { return "?"; }

std::string timestamp_text(std::uint64_t filetime) {
  if (filetime < unix_epoch_filetime) return unknown_timestamp_text();
  // Example: 116444736000000000 + 15000000000 gives 15000000000 / 10000000 = "1500". Any value
  // before the 1970 offset gives "?" and never underflows.
  return u64_to_text((filetime - unix_epoch_filetime) / 10000000);
}

std::string launch_log_line(std::string_view timestamp, const LaunchLogEntry& entry) {
  std::string line(timestamp);
  for (auto part : {std::string_view(" | game="), entry.game_id, std::string_view(" loc="), entry.location,
                    std::string_view(" realm="), entry.realm, std::string_view(" resolved="), entry.resolved})
    line += part;
  line += " flags=[" + join_with_spaces(entry.flags) + "] args=[" + join_with_spaces(entry.args) + "] cwd=";
  line += entry.location;
  line += '\n';
  return line;
}

std::optional<std::filesystem::path> launch_log_path(const std::filesystem::path& config_dir) {
  // An empty or root folder has no relative path, so it has no parent to put the log beside.
  if (!config_dir.has_relative_path()) return std::nullopt;
  return config_dir.parent_path() / "launch-debug.log";
}

void append_launch_log(const std::filesystem::path& path, std::string_view line) {
  auto file = base::File::open(path, base::OpenMode::Append);
  if (file) (void)write_all_and_close(std::move(*file), line);
}

}  // namespace launcher_core::detail

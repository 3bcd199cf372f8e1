#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <system_error>
#include <thread>

#include "base/io_error.h"
#include "platform_win/processes.h"

extern char** environ;

namespace platform_win {

std::expected<KillCounts, PlatformError> kill_game_processes() {
  return std::unexpected(PlatformError::unsupported());
}

std::expected<void, PlatformError> kill_game_processes_elevated() {
  return std::unexpected(PlatformError::unsupported());
}

std::expected<void, PlatformError> open_folder_in_shell(const std::filesystem::path& folder) {
  // Absolute, so that a folder named like an option or a URL cannot change what xdg-open does.
  std::error_code ec;
  std::string target = std::filesystem::absolute(folder, ec).string();
  if (ec) return std::unexpected(PlatformError::spawn(base::to_string(base::IoError::from_os(ec.value()))));
  char program[] = "xdg-open";
  char* argv[] = {program, target.data(), nullptr};
  pid_t pid = 0;
  if (int rc = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ); rc != 0)
    return std::unexpected(PlatformError::spawn(base::to_string(base::IoError::from_os(rc))));
  // Not awaited, but reaped, so that no zombie stays behind.
  try {
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
  }
  return {};
}

}  // namespace platform_win

#pragma once
// A helper program a test starts as a process of its own: to hold a lock, run an install or be
// killed in the middle of one, as another launcher would.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class Process {
 public:
  // Starts `exe` with `args` (UTF-8); its standard streams are the test's.
  Process(const std::filesystem::path& exe, const std::vector<std::string>& args);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Kills the process if it still runs.
  ~Process();

  [[nodiscard]] bool started() const;
  // The exit code once the process has ended within `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // Ends the process at once (SIGKILL, TerminateProcess), as a crash or the task manager would,
  // and waits for it.
  void kill();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Whether `condition` became true within `limit`, asked every few milliseconds: for what another
// process does to the file system.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace test_support

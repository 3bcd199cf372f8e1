#pragma once
// A helper program a test starts as a process of its own: to hold a lock, run an install or be
// killed in the middle of one, as another launcher would, or to be a second start of a program.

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
  // Starts `exe` with `args` (UTF-8) in `cwd` (empty: the test's); its standard streams are the
  // test's, but for standard error when `stderr_file` is given (created or truncated).
  Process(const std::filesystem::path& exe, const std::vector<std::string>& args,
          const std::filesystem::path& cwd = {}, const std::filesystem::path& stderr_file = {});
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Kills the process if it still runs.
  ~Process();

  [[nodiscard]] bool started() const;
  // The system's id of the process (as a window's _NET_WM_PID names it); 0 when it did not start.
  [[nodiscard]] long id() const;
  // The exit code once the process has ended within `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // Ends the process at once (SIGKILL, TerminateProcess), as a crash or the task manager would,
  // and waits for it.
  void kill();
  // Stops (true) or resumes (false) the process; POSIX only, false elsewhere.
  bool pause(bool stop);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Whether `condition` became true within `limit`, asked every few milliseconds: for what another
// process does to the file system.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace test_support

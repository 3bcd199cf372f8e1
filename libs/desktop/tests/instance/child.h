#pragma once
// A child process for tests: started with arguments and a working folder, waited for with a
// limit, killed at the end if still running.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

class Child {
 public:
  Child(const std::filesystem::path& exe, const std::vector<std::string>& args,
        const std::filesystem::path& cwd = std::filesystem::current_path(),
        const std::filesystem::path& stderr_file = {});
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  [[nodiscard]] bool started() const;
  // The exit code once the process ended within `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // Stops (true) or resumes (false) the process; POSIX only, false elsewhere.
  bool pause(bool stop);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace test

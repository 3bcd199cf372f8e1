/*
 * Starts a child with posix_spawn and keeps it by pid. A failed spawn leaves pid at -1, which
 * started() and so every method treat as no process. `ended` records that the child has been
 * reaped, so that wait and kill reap it at most once and the destructor's kill does nothing after
 * a successful wait.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "test_support/process.h"

extern char** environ;

namespace test_support {

struct Process::Impl {
  pid_t pid = -1;
  bool ended = false;
};

Process::Process(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd, const std::filesystem::path& stderr_file)
    : impl_(std::make_unique<Impl>()) {
  // `all` owns the strings that argv points into, so it must outlive the posix_spawn call; argv[0]
  // is the executable's path.
  std::vector<std::string> all{exe.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // Descriptor 2 is opened in the child only, so the test's own standard error is untouched.
  if (!stderr_file.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn does not search PATH, so `exe` must be a path; on failure the pid value is not to
  // be relied on, hence the reset to -1.
  if (posix_spawn(&impl_->pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) impl_->pid = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() { kill(); }

bool Process::started() const { return impl_->pid > 0; }

long Process::id() const { return started() ? impl_->pid : 0; }

std::optional<int> Process::wait(std::chrono::milliseconds limit) {
  if (!started() || impl_->ended) return std::nullopt;
  for (auto end = std::chrono::steady_clock::now() + limit;;) {
    int status = 0;
    // With WNOHANG this returns 0 while the child still runs, so the loop polls every 10 ms until
    // the limit.
    if (::waitpid(impl_->pid, &status, WNOHANG) == impl_->pid) {
      impl_->ended = true;
      // A child ended by a signal, as after kill(), reports -1.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Process::kill() {
  if (!started() || impl_->ended) return;
  ::kill(impl_->pid, SIGKILL);  // ends a stopped process too
  ::waitpid(impl_->pid, nullptr, 0);
  impl_->ended = true;
}

bool Process::pause(bool stop) { return started() && ::kill(impl_->pid, stop ? SIGSTOP : SIGCONT) == 0; }

}  // namespace test_support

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

Process::Process(const std::filesystem::path& exe, const std::vector<std::string>& args)
    : impl_(std::make_unique<Impl>()) {
  std::vector<std::string> all{exe.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawn(&impl_->pid, all[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) impl_->pid = -1;
}

Process::~Process() { kill(); }

bool Process::started() const { return impl_->pid > 0; }

std::optional<int> Process::wait(std::chrono::milliseconds limit) {
  if (!started() || impl_->ended) return std::nullopt;
  for (auto end = std::chrono::steady_clock::now() + limit;;) {
    int status = 0;
    if (::waitpid(impl_->pid, &status, WNOHANG) == impl_->pid) {
      impl_->ended = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Process::kill() {
  if (!started() || impl_->ended) return;
  ::kill(impl_->pid, SIGKILL);
  ::waitpid(impl_->pid, nullptr, 0);
  impl_->ended = true;
}

}  // namespace test_support

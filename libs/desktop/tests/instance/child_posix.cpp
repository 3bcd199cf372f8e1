#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <thread>

#include "child.h"

extern char** environ;

namespace test {

std::vector<std::string> longest_arguments(const std::vector<std::string>& taken) {
  // Each string costs its bytes, its NUL and its pointer; keep a page for the kernel's own use.
  long room = ::sysconf(_SC_ARG_MAX) - 4096;
  for (char** e = environ; *e; ++e) room -= static_cast<long>(std::strlen(*e) + 1 + sizeof(char*));
  for (const auto& arg : taken) room -= static_cast<long>(arg.size() + 1 + sizeof(char*));
  constexpr long longest = 128 * 1024 - 1;  // MAX_ARG_STRLEN, with its NUL
  std::vector<std::string> args;
  for (long cost; (cost = std::min(room, longest + 1 + long(sizeof(char*)))) > long(sizeof(char*)) + 1; room -= cost) {
    args.push_back(std::string(static_cast<std::size_t>(cost - 1 - long(sizeof(char*))), 'a' + args.size() % 26));
  }
  return args;
}

bool fits_command_line(const std::vector<std::string>& all) {
  long room = ::sysconf(_SC_ARG_MAX) - 4096;
  for (char** e = environ; *e; ++e) room -= static_cast<long>(std::strlen(*e) + 1 + sizeof(char*));
  for (const auto& arg : all) room -= static_cast<long>(arg.size() + 1 + sizeof(char*));
  return room >= 0;
}

std::shared_ptr<void> squat(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  return std::shared_ptr<void>(nullptr, [fd](void*) {
    if (fd >= 0) ::close(fd);
  });
}

bool can_act_as_another_user() { return ::geteuid() == 0; }

int as_another_user(int (*attempt)(const char* path), const char* path) {
  pid_t pid = ::fork();
  if (pid == 0) {
    constexpr uid_t nobody = 65534;
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(255);
    ::_exit(attempt(path));
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

struct Child::Impl {
  pid_t pid = -1;
  bool exited = false;
};

Child::Child(const std::filesystem::path& exe, const std::vector<std::string>& args, const std::filesystem::path& cwd,
             const std::filesystem::path& stderr_file)
    : impl_(std::make_unique<Impl>()) {
  std::vector<std::string> all{exe.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  if (!stderr_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (posix_spawn(&impl_->pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) impl_->pid = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  if (impl_->pid > 0 && !impl_->exited) {
    kill(impl_->pid, SIGKILL);
    kill(impl_->pid, SIGCONT);
    waitpid(impl_->pid, nullptr, 0);
  }
}

bool Child::started() const { return impl_->pid > 0; }

std::optional<int> Child::wait(std::chrono::milliseconds limit) {
  if (impl_->exited) return std::nullopt;
  for (auto end = std::chrono::steady_clock::now() + limit;;) {
    int status = 0;
    if (waitpid(impl_->pid, &status, WNOHANG) == impl_->pid) {
      impl_->exited = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Child::pause(bool stop) { return kill(impl_->pid, stop ? SIGSTOP : SIGCONT) == 0; }

}  // namespace test

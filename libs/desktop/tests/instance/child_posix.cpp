/*
 * POSIX side of the single-instance test helpers. Command lines are budgeted against
 * sysconf(_SC_ARG_MAX), less the current environment and a page. A name is squatted with a plain
 * file held open. Acting as another user means forking and switching the child to uid and gid
 * 65534, which needs root.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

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
  // Each argument costs the smaller of the room left and one full-length string with its NUL and
  // pointer. The loop stops when a string would have no bytes. With 300000 bytes of room and
  // 8-byte pointers, this gives two strings of 131071 bytes, then one of 37831.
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
  // The shared_ptr holds no object, only the deleter, so the file stays open as long as any copy
  // lives.
  return std::shared_ptr<void>(nullptr, [fd](void*) {
    if (fd >= 0) ::close(fd);
  });
}

bool can_act_as_another_user() { return ::geteuid() == 0; }

bool give_to_another_user(const std::string& path) { return ::chown(path.c_str(), 65534, 65534) == 0; }

int as_another_user(int (*attempt)(const char* path), const char* path) {
  pid_t pid = ::fork();
  if (pid == 0) {
    constexpr uid_t nobody = 65534;
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(255);
    ::_exit(attempt(path));
  }
  int status = 0;
  // Exit code 255 is the child's own signal for a failed switch. That, a failed fork or wait, or
  // an exit by signal all become -1.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

}  // namespace test

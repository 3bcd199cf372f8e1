// Another user's launcher taking a lock, for the tests: `other_user_locker LOCK UID KEEP|REMOVE`
// becomes user UID (the test runs as root), tries the lock on LOCK once and exits 0 when it had
// it, 3 when another holder has it, 2 on an error (its text on standard error), 4 when it cannot
// become that user.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/file_lock.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const auto uid = static_cast<uid_t>(std::stoul(argv[2]));
  if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) return 4;
  const auto on_release = std::strcmp(argv[3], "REMOVE") == 0 ? base::FileLock::OnRelease::RemoveFile
                                                              : base::FileLock::OnRelease::KeepFile;
  auto lock = base::FileLock::try_lock(argv[1], on_release);
  if (!lock) {
    std::fprintf(stderr, "%s\n", base::to_string(lock.error()).c_str());
    return 2;
  }
  return *lock ? 0 : 3;
}

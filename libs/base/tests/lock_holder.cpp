// Another process holding a lock file, for the tests: `lock_holder LOCK READY` takes the lock on
// LOCK (its file removed on release), then writes READY and holds it until it is killed. Exits 3
// when LOCK is held by someone else, 2 on an error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/file_lock.h"
#include "test_support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto lock = base::FileLock::try_lock(argv[1], base::FileLock::OnRelease::RemoveFile);
  if (!lock) {
    std::fprintf(stderr, "%s\n", base::to_string(lock.error()).c_str());
    return 2;
  }
  if (!*lock) return 3;
  test_support::write_file(argv[2], "held");
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Another launcher holding an install folder's lock, for the tests: `install_lock_holder FOLDER
// READY [HOLD_MS]` takes the lock an install takes in FOLDER, then writes READY and holds the
// lock HOLD_MS milliseconds on its own clock, writes READY + ".letting-go" and lets go (exit 0);
// without HOLD_MS it holds the lock until it is killed. Exits 3 when the lock is held by someone
// else, 2 on an error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "base/file_lock.h"
#include "base/path_text.h"
#include "folder_lock.h"
#include "test_support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const auto path =
      base::path_from_text(argv[1]) / base::path_from_text(launcher_core::detail::install_lock_name);
  auto lock = base::FileLock::try_lock(path, base::FileLock::OnRelease::RemoveFile);
  if (!lock) {
    std::fprintf(stderr, "%s\n", base::to_string(lock.error()).c_str());
    return 2;
  }
  if (!*lock) return 3;
  const std::string ready = argv[2];
  test_support::write_file(base::path_from_text(ready), "held");
  if (argc == 3) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[3])));
  test_support::write_file(base::path_from_text(ready + ".letting-go"), "");
  lock->reset();
  return 0;
}

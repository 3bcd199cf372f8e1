#include "base/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support/process.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using base::FileLock;
using namespace std::chrono_literals;

constexpr auto remove_file = FileLock::OnRelease::RemoveFile;

bool present(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

TEST(FileLock, ALockFileRemovedOnReleaseGoesWithTheLastHolder) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "install.lock";
  auto first = FileLock::try_lock(path, remove_file);
  ASSERT_TRUE(first && *first);
  EXPECT_TRUE(present(path));
  auto second = FileLock::try_lock(path, remove_file);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second) << "held by the first";

  FileLock moved = std::move(**first);
  first->reset();
  EXPECT_TRUE(present(path)) << "a lock moved away keeps its file";
  EXPECT_FALSE(FileLock::try_lock(path, remove_file).value());
  { FileLock ended = std::move(moved); }
  EXPECT_FALSE(present(path));

  auto again = FileLock::try_lock(path, remove_file);
  ASSERT_TRUE(again && *again) << "made anew";
  again->reset();
  EXPECT_FALSE(present(path));
}

// Another process holds the lock; killed, it leaves the file, which the next holder takes over
// and removes.
TEST(FileLock, ALockFileIsHeldAcrossProcessesAndTakenOverFromAKilledHolder) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "install.lock", ready = dir.path() / "ready";
  test_support::Process holder(LOCK_HOLDER_PATH, {path.string(), ready.string()});
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(test_support::eventually([&] { return present(ready); }, 30s)) << "the holder exited with "
                                                                             << holder.wait(0ms).value_or(-1);
  auto busy = FileLock::try_lock(path, remove_file);
  ASSERT_TRUE(busy) << base::to_string(busy.error());
  EXPECT_FALSE(*busy) << "held by the other process";

  holder.kill();
  EXPECT_TRUE(present(path)) << "a killed holder cannot remove it";
  auto taken = FileLock::try_lock(path, remove_file);
  ASSERT_TRUE(taken && *taken);
  taken->reset();
  EXPECT_FALSE(present(path));
}

}  // namespace

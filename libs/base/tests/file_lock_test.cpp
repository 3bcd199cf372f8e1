#include "base/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "test_support/process.h"
#include "test_support/read_only_mount.h"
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

// Where the lock cannot be had it is an error, never "held by another": callers go on without it.
TEST(FileLock, ALockThatCannotBeHadIsAnErrorNeverBusy) {
  test_support::TempDir dir;
  dir.write("a-file", "");
  const fs::path paths[] = {dir.path() / "missing" / "x.lock", dir.path() / "a-file" / "x.lock"};
  for (const auto& path : paths) {
    for (auto on_release : {FileLock::OnRelease::KeepFile, remove_file}) {
      auto lock = FileLock::try_lock(path, on_release);
      EXPECT_FALSE(lock) << path;
      EXPECT_FALSE(present(path.parent_path() / "x.lock"));
    }
  }
  // On a file system without locks a lock file removed on release is not left either.
  base::testing::LocksUnsupported no_locks;
  for (auto on_release : {remove_file, FileLock::OnRelease::KeepFile}) {
    auto lock = FileLock::lock_within(dir.path() / "x.lock", 10s, on_release);
    ASSERT_FALSE(lock) << "an error at once, never waited on";
    EXPECT_EQ(lock.error().kind, base::ErrorKind::Unsupported) << base::to_string(lock.error());
    EXPECT_EQ(present(dir.path() / "x.lock"), on_release == FileLock::OnRelease::KeepFile);
  }
}

// A lock file this user may not write (another user's, read-only) is locked through reading.
TEST(FileLock, ALockFileThatCannotBeWrittenIsLockedThroughReading) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "x.lock";
  test_support::write_file(path, "");
  auto unwritable = test_support::unwritable(path);
  if (!unwritable) GTEST_SKIP() << "the file cannot be kept from being written here: " << unwritable.error();
  for (auto on_release : {FileLock::OnRelease::KeepFile, remove_file}) {
    auto first = FileLock::try_lock(path, on_release);
    ASSERT_TRUE(first) << base::to_string(first.error());
    ASSERT_TRUE(*first);
    auto second = FileLock::try_lock(path, on_release);
    ASSERT_TRUE(second) << base::to_string(second.error());
    EXPECT_FALSE(*second) << "held by the first";
  }
}

// An opening that fails with an error that passes (interrupted; on Windows another program holding
// the file without sharing it) is made again: the lock is had.
TEST(FileLock, AnOpeningThatFailsForAMomentIsMadeAgain) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "x.lock";
  for (int failures : {1, 3}) {
    for (auto on_release : {FileLock::OnRelease::KeepFile, remove_file}) {
      base::testing::set_passing_failures(failures);
      auto lock = FileLock::lock_within(path, 60s, on_release);
      base::testing::set_passing_failures(0);
      ASSERT_TRUE(lock) << failures << ": " << base::to_string(lock.error());
      EXPECT_TRUE(*lock) << failures;
    }
  }
}

// A holder that lets go within the patience is waited for; one that keeps it is busy once the
// patience has passed.
TEST(FileLock, ALockWithinItsPatienceWaitsForAHolderThatLetsGo) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "x.lock";
  auto held = FileLock::try_lock(path, remove_file);
  ASSERT_TRUE(held && *held);

  auto busy = FileLock::lock_within(path, 100ms, remove_file);
  ASSERT_TRUE(busy);
  EXPECT_FALSE(*busy);

  std::jthread ending([&] {
    std::this_thread::sleep_for(200ms);
    held->reset();
  });
  auto taken = FileLock::lock_within(path, 60s, remove_file);
  ASSERT_TRUE(taken) << base::to_string(taken.error());
  EXPECT_TRUE(*taken);
}

}  // namespace

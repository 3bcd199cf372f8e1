#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/file_lock.h"
#include "test_support/read_only_mount.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using base::FileLock;

// A link at the lock file's name, to a file or to nothing, fails the lock either way; the link
// stays and nothing is made or changed where it points.
TEST(FileLockPosix, ALinkAtTheNameIsNeverFollowed) {
  test_support::TempDir dir;
  const fs::path canary = dir.path() / "notes.txt", planted = dir.path() / "planted", link = dir.path() / "x.lock";
  test_support::write_file(canary, "the player's own file");
  for (auto on_release : {FileLock::OnRelease::KeepFile, FileLock::OnRelease::RemoveFile}) {
    for (const fs::path& target : {canary, planted}) {
      fs::remove(link);
      fs::create_symlink(target, link);
      auto lock = FileLock::try_lock(link, on_release);
      ASSERT_FALSE(lock) << target;
      EXPECT_EQ(lock.error().code, ELOOP);
      EXPECT_TRUE(fs::is_symlink(link)) << target;
      EXPECT_EQ(test_support::read_file(canary), "the player's own file");
      EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
    }
  }
}

// On a read-only file system a lock file already there is locked (and stays); none there is an
// error, and nothing is made.
TEST(FileLockPosix, OnAReadOnlyFileSystemOnlyALockFileAlreadyThereIsLocked) {
  test_support::TempDir dir;
  test_support::write_file(dir.path() / "there.lock", "");
  auto read_only = test_support::ReadOnlyMount::make(dir.path());
  if (!read_only) GTEST_SKIP() << read_only.error();
  for (auto on_release : {FileLock::OnRelease::KeepFile, FileLock::OnRelease::RemoveFile}) {
    {
      auto lock = FileLock::try_lock(dir.path() / "there.lock", on_release);
      ASSERT_TRUE(lock) << base::to_string(lock.error());
      EXPECT_TRUE(*lock);
    }
    EXPECT_TRUE(fs::exists(dir.path() / "there.lock"));
    auto none = FileLock::try_lock(dir.path() / "new.lock", on_release);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, EROFS);
    EXPECT_FALSE(fs::exists(dir.path() / "new.lock"));
  }
}

}  // namespace

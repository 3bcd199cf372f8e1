#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/file.h"
#include "base/file_lock.h"
#include "test_support/process.h"
#include "test_support/read_only_mount.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using base::FileLock;
using namespace std::chrono_literals;

// Whether every folder from the root to `folder` lets other users pass.
bool others_can_reach(fs::path folder) {
  for (; !folder.empty(); folder = folder.parent_path()) {
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (folder == folder.root_path()) return true;
  }
  return true;
}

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

// A lock file made under a umask that keeps other users out is still one they can lock: another
// user's launcher finds it held, and takes it once its holder lets go. The folder is a game folder
// both users write.
TEST(FileLockPosix, ALockFileMadeUnderAStrictUmaskIsLockedByAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  test_support::TempDir dir;
  const fs::path folder = dir.path() / "game";
  fs::create_directory(folder);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::all);
  if (!others_can_reach(folder)) GTEST_SKIP() << "other users cannot reach " << folder;
  const std::string nobody = "65534";
  auto other_user = [&](const fs::path& path, const char* on_release) {
    test_support::Process locker(OTHER_USER_LOCKER_PATH, {path.string(), nobody, on_release});
    return locker.wait(30s).value_or(-1);
  };
  for (auto [on_release, name] : {std::pair{FileLock::OnRelease::KeepFile, "KEEP"},
                                  std::pair{FileLock::OnRelease::RemoveFile, "REMOVE"}}) {
    SCOPED_TRACE(name);
    const fs::path path = folder / (std::string(name) + ".lock");
    const mode_t umask = ::umask(077);
    auto held = FileLock::try_lock(path, on_release);
    ::umask(umask);
    ASSERT_TRUE(held) << base::to_string(held.error());
    ASSERT_TRUE(*held);
    EXPECT_EQ(other_user(path, name), 3) << "held by the first";
    held->reset();
    EXPECT_EQ(other_user(path, name), 0) << "taken once the first let go";
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/file_lock.h"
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

}  // namespace

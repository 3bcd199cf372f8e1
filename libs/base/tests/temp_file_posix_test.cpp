#include <gtest/gtest.h>

#include <filesystem>

#include "base/temp_file.h"
#include "test_support/temp_dir.h"

namespace {

// The permissions are those given to the descriptor, whatever the process's umask.
TEST(TempFilePosix, ModeIsSetOnTheDescriptor) {
  test_support::TempDir dir;
  auto temp = base::TempFile::create(dir.path() / "exe.", "");
  ASSERT_TRUE(temp);
  ASSERT_TRUE(temp->file().set_mode(0750));
  EXPECT_EQ(std::filesystem::status(temp->path()).permissions(), std::filesystem::perms(0750));
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>

#include "base/temp_file.h"

namespace {

// The permissions are those given to the descriptor, whatever the process's umask.
TEST(TempFilePosix, ModeIsSetOnTheDescriptor) {
  auto dir = std::filesystem::temp_directory_path() / "vexmoor-temp-mode";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto temp = base::TempFile::create(dir / "exe.", "");
  ASSERT_TRUE(temp);
  ASSERT_TRUE(temp->file().set_mode(0750));
  EXPECT_EQ(std::filesystem::status(temp->path()).permissions(), std::filesystem::perms(0750));
  std::filesystem::remove_all(dir);
}

}  // namespace

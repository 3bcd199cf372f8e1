/*
 * Tests the file-system helpers create_dir_all, replace_file and remove_file on a per-test
 * temporary folder. Each is checked on success and on the error kinds it reports. The fixture's
 * write helper makes files with std::ofstream, so setting up a test does not depend on the code
 * under test.
 */
#include "base/fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "base/file.h"

namespace {

namespace fs = std::filesystem;

class FsTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vexmoor-base-fs-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode keeps the text byte for byte. The stream is a temporary, so the file is closed
  // before the helper returns.
  void write(const fs::path& path, const char* text) { std::ofstream(path, std::ios::binary) << text; }
  fs::path dir_;
};

TEST_F(FsTest, CreateDirAllMakesEveryMissingParentAndAcceptsExistingFolders) {
  auto deep = dir_ / "a" / "b" / "c";
  ASSERT_TRUE(base::create_dir_all(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(base::create_dir_all(deep));
  // An empty path counts as success, not as an error.
  EXPECT_TRUE(base::create_dir_all(""));
}

TEST_F(FsTest, CreateDirAllFailsOnAFileInTheWay) {
  write(dir_ / "file", "x");
  auto result = base::create_dir_all(dir_ / "file");
  ASSERT_FALSE(result);
  // A regular file at the path is reported as AlreadyExists and carries a system code; it is not
  // taken for a folder.
  EXPECT_EQ(result.error().kind, base::ErrorKind::AlreadyExists);
  EXPECT_TRUE(result.error().code.has_value());
  // A file used as a parent makes the deeper path fail too.
  EXPECT_FALSE(base::create_dir_all(dir_ / "file" / "below"));
}

TEST_F(FsTest, ReplaceFileRenamesOverAnExistingFile) {
  write(dir_ / "new", "new");
  write(dir_ / "old", "old content");
  ASSERT_TRUE(base::replace_file(dir_ / "new", dir_ / "old"));
  EXPECT_FALSE(fs::exists(dir_ / "new"));
  EXPECT_EQ(base::read_file(dir_ / "old").value(), "new");
  auto missing = base::replace_file(dir_ / "absent", dir_ / "old");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, base::ErrorKind::NotFound);
}

TEST_F(FsTest, ReplaceFileWorksWhileAReaderHoldsTheTarget) {
  write(dir_ / "new", "new");
  write(dir_ / "old", "old");
  auto reader = base::File::open(dir_ / "old", base::OpenMode::Read);
  ASSERT_TRUE(reader);
  char buffer[8];
  EXPECT_EQ(std::string_view(buffer, reader->read(buffer).value()), "old");
  // The reader closes only after a delay, so replace_file runs while the target is still open. The
  // test requires it to succeed anyway.
  std::thread late_close([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)reader->close();
  });
  auto replaced = base::replace_file(dir_ / "new", dir_ / "old");
  late_close.join();
  ASSERT_TRUE(replaced) << base::to_string(replaced.error());
  EXPECT_EQ(base::read_file(dir_ / "old").value(), "new");
}

TEST_F(FsTest, RemoveFileDeletesFilesOnly) {
  write(dir_ / "f", "x");
  ASSERT_TRUE(base::remove_file(dir_ / "f"));
  EXPECT_FALSE(fs::exists(dir_ / "f"));
  auto again = base::remove_file(dir_ / "f");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, base::ErrorKind::NotFound);
  fs::create_directory(dir_ / "d");
  // A folder is refused, and it is left in place.
  EXPECT_FALSE(base::remove_file(dir_ / "d"));
  EXPECT_TRUE(fs::is_directory(dir_ / "d"));
}

}  // namespace

/*
 * Checks base::File against the real file system. A fixture gives each test a fresh folder. Text
 * is written with Write, added with Append and read back whole. Failed opens must carry the
 * system's error kind and code.
 */
#include "base/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileTest : public testing::Test {
 protected:
  // The folder name joins the test's name and a random number, so runs do not collide. Any folder
  // already there is removed before it is made again.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vexmoor-base-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                        "-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileTest, WriteAppendAndReadBack) {
  auto path = dir_ / "a.txt";
  {
    auto file = base::File::open(path, base::OpenMode::Write);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write_all(std::string_view("hello ")));
    ASSERT_TRUE(file->close());
  }
  {
    auto file = base::File::open(path, base::OpenMode::Append);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write_all(std::string_view("world")));
  }
  // The Append handle was closed at the end of its block, before this read, without an explicit
  // close.
  EXPECT_EQ(base::read_file(path).value(), "hello world");
  // The file stays readable and deletable while another handle holds it open.
  auto held = base::File::open(path, base::OpenMode::Read);
  ASSERT_TRUE(held);
  EXPECT_EQ(base::read_file(path).value(), "hello world");
  std::error_code ec;
  EXPECT_TRUE(fs::remove(path, ec)) << ec.message();
}

TEST_F(FileTest, MissingFileAndCreateNewReportTheSystemsError) {
  auto missing = base::File::open(dir_ / "none", base::OpenMode::Read);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, base::ErrorKind::NotFound);
  // The raw system code is kept beside the mapped kind; 2 is the missing-file code this test
  // expects.
  EXPECT_EQ(missing.error().code, 2);

  ASSERT_TRUE(base::File::open(dir_ / "new", base::OpenMode::CreateNew));
  // CreateNew fails when the name already exists, so a second call on the same name reports
  // AlreadyExists.
  auto again = base::File::open(dir_ / "new", base::OpenMode::CreateNew);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, base::ErrorKind::AlreadyExists);
}

}  // namespace

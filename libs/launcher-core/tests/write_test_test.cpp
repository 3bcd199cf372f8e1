/*
 * Tests write_test, which creates a folder with its parents and checks it can be written through a
 * probe named .vexmoor-write-test that is gone afterwards. The cases cover a fresh nested folder,
 * whatever already stands at the probe name, a file in place of the folder, a folder without write
 * permission, and the empty path, which stands for the working directory.
 */
#include "launcher_core/write_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "test_support/temp_dir.h"

namespace launcher_core {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Turns a result into "ok" or the error text, so a failed comparison shows the message.
std::string error_text(const std::expected<void, LauncherError>& result) {
  return result ? "ok" : to_string(result.error());
}

TEST(WriteTest, CreatesTheFolderWithItsParentsAndLeavesNoProbe) {
  TempDir dir;
  auto target = dir.path() / "a" / "b" / "Diablo II";
  ASSERT_EQ(error_text(write_test(target)), "ok");
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(fs::is_empty(target));
}

TEST(WriteTest, WhatIsAtTheProbeNameGoesAsANameAndIsNeverWrittenThrough) {
  enum class At { File, Folder, Link, DanglingLink };
  struct Case {
    std::string_view name;
    At at;
    bool ok;
  };
  // The links last: where none can be made (Wine) the test is skipped once the others ran.
  const Case cases[] = {
      {"a probe left over", At::File, true},
      {"a folder", At::Folder, false},
      {"a link to a file outside", At::Link, true},
      {"a dangling link", At::DanglingLink, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto folder = dir.path() / "game";
    auto probe = folder / ".vexmoor-write-test";
    auto outside = dir.path() / "outside";
    fs::create_directory(folder);
    std::error_code made;
    switch (c.at) {
      case At::File: test_support::write_file(probe, "left over"); break;
      case At::Folder: fs::create_directory(probe); break;
      case At::Link:
        test_support::write_file(outside, "someone's file");
        fs::create_symlink(outside, probe, made);
        break;
      case At::DanglingLink: fs::create_symlink(outside, probe, made); break;
    }
    // Only the link cases can set `made`; GTEST_SKIP returns from the whole test, so no later case
    // runs.
    if (made) GTEST_SKIP() << "no links here: " << made.message();
    auto result = write_test(folder);
    EXPECT_EQ(error_text(result) == "ok", c.ok) << c.name << ": " << error_text(result);
    EXPECT_EQ(fs::is_empty(folder), c.ok) << c.name << ": the name is free afterwards, or the folder stays";
    if (c.at == At::Link) {
      EXPECT_EQ(test_support::read_file(outside), "someone's file");
    } else if (c.at == At::DanglingLink) {
      // symlink_status does not follow links, so anything created at the dangling link's target
      // would show here.
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "nothing made through it";
    }
  }
}

TEST(WriteTest, AFileInTheWayFailsTheFolderCreation) {
  TempDir dir;
  test_support::write_file(dir.path() / "file", "x");
  // The path already exists as a file, so creating it as a folder fails with AlreadyExists.
  auto result = write_test(dir.path() / "file");
  ASSERT_FALSE(result);
  auto* io = std::get_if<LauncherError::Io>(&result.error().value);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->error.kind, base::ErrorKind::AlreadyExists);
  EXPECT_EQ(to_string(result.error()), "io error: " + base::to_string(io->error));
  EXPECT_THAT(to_string(result.error()), testing::EndsWith(")")) << "the system's text and code";
}

TEST(WriteTest, AFolderThatDeniesNewFilesFailsAtTheProbe) {
  TempDir dir;
  auto locked = dir.path() / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // A real write decides whether the permission bits bind this user.
  bool writable = std::ofstream(locked / "canary").good();
  if (writable) {
    fs::permissions(locked, fs::perms::owner_all);
    GTEST_SKIP() << "this user (root, or a system without POSIX permissions) can write to a read-only folder";
  }
  auto result = write_test(locked);
  // Write access is restored before any assertion, so TempDir can still remove the folder when an
  // assertion returns early.
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_FALSE(result);
  EXPECT_EQ(std::get<LauncherError::Io>(result.error().value).error.kind, base::ErrorKind::PermissionDenied);
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST(WriteTest, AnEmptyPathProbesTheWorkingDirectory) {
  TempDir dir;
  auto saved = fs::current_path();
  // The working directory belongs to the whole process, so it is restored before asserting; a
  // failed ASSERT would otherwise leave later tests inside the removed folder.
  fs::current_path(dir.path());
  auto result = write_test("");
  // A folder where the probe would be shows that the probe went to the working directory.
  fs::create_directory(".vexmoor-write-test");
  auto blocked = write_test("");
  fs::current_path(saved);
  ASSERT_EQ(error_text(result), "ok");
  EXPECT_FALSE(blocked);
  // The blocking folder is removed, so the last check shows the first call left nothing behind.
  fs::remove(dir.path() / ".vexmoor-write-test");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace launcher_core

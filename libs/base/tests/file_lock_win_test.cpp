#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/file_lock.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using base::FileLock;
using namespace std::chrono_literals;

// Another program holding the lock file open without sharing it (a scanner, a backup client): the
// lock is tried again within its patience, had once that program lets go, and an error (not
// "held") when it holds on past the patience.
TEST(FileLockWin, AFileHeldWithoutSharingIsWaitedForWithinThePatience) {
  test_support::TempDir dir;
  for (auto on_release : {FileLock::OnRelease::KeepFile, FileLock::OnRelease::RemoveFile}) {
    const fs::path path =
        dir.path() / (on_release == FileLock::OnRelease::KeepFile ? "keep.lock" : "remove.lock");
    HANDLE scanner =
        ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE) << ::GetLastError();

    const auto began = std::chrono::steady_clock::now();
    auto lasting = FileLock::lock_within(path, 200ms, on_release);
    ASSERT_FALSE(lasting) << "an error, never held";
    EXPECT_EQ(lasting.error().code, ERROR_SHARING_VIOLATION) << base::to_string(lasting.error());
    EXPECT_GE(std::chrono::steady_clock::now() - began, 200ms) << "tried again within the patience";

    std::jthread lets_go([&] {
      std::this_thread::sleep_for(300ms);
      ::CloseHandle(scanner);
    });
    auto lock = FileLock::lock_within(path, 60s, on_release);
    ASSERT_TRUE(lock) << base::to_string(lock.error());
    EXPECT_TRUE(*lock);
  }
}

}  // namespace

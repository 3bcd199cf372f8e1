// A folder that cannot be flushed after the rename: the new file is in place, so the write has
// succeeded. A folder this process may write in and search but not read cannot be opened for the
// flush, as some FUSE and 9p file systems refuse the flush itself.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "launcher_core/atomic_write.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// This process held to the permissions of files, for a scope: root's capabilities to pass them by
// are left out of its effective set (and stay permitted, to be taken up again).
class HeldToPermissions {
 public:
  HeldToPermissions() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct held[2] = {saved_[0], saved_[1]};
    held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header_, held);
  }
  HeldToPermissions(const HeldToPermissions&) = delete;
  HeldToPermissions& operator=(const HeldToPermissions&) = delete;
  ~HeldToPermissions() { ::syscall(SYS_capset, &header_, saved_); }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

bool can_open_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

TEST(AtomicWrite, AFolderThatCannotBeFlushedAfterTheRenameDoesNotFailTheWrite) {
  test_support::TempDir temp;
  const fs::path folder = temp.path() / "config";
  const fs::path target = folder / "config.json";
  test_support::write_file(target, "old");
  fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec);
  std::expected<void, base::IoError> written;
  bool flushable = false;
  {
    HeldToPermissions held;
    flushable = can_open_folder(folder);
    if (!flushable) written = launcher_core::write_atomically(target, "new");
  }
  fs::permissions(folder, fs::perms::owner_all);
  if (flushable) GTEST_SKIP() << "permissions do not stop this process";
  EXPECT_TRUE(written) << base::to_string(written.error());
  EXPECT_EQ(test_support::read_file(target), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "no temporary file stays";
}

}  // namespace

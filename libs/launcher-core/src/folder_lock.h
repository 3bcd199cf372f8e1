#pragma once
// One install per folder at a time. Two installs writing one folder at once would undo each
// other's work, and a leftover temporary file may be removed only while no install can still be
// writing it.

#include <filesystem>
#include <string_view>

namespace launcher_core::detail {

// In this process: waits until no other holder has the same folder (absolute, normalised path).
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  std::filesystem::path key_;
};

// Across processes (launchers on other displays or in other sessions of the user, or of other
// users of a shared game folder): the lock file an install holds in its folder (`base::FileLock`,
// removed when the install ends). A missing folder is made for it before the first download
// (none where nothing is to be downloaded), so that a new folder is locked from its first write.
// An install that finds it held waits within `base::FileLock::ending_holder_patience`, then fails
// as busy; one that cannot have it here (read-only folder, no locks) goes on without it. Another
// user's lock file left behind is locked through a read-only opening (`base::FileLock::try_lock`).
inline constexpr std::string_view install_lock_name = ".vexmoor-install.lock";

}  // namespace launcher_core::detail

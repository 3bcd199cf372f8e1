#pragma once
// One install per folder at a time in this process. Two installs writing the same temporary files
// at once would corrupt each other's downloads.

#include <filesystem>

namespace launcher_core::detail {

class FolderLock {
 public:
  // Waits until no other holder has the same folder (absolute, normalised path).
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  std::filesystem::path key_;
};

}  // namespace launcher_core::detail

/*
 * Keeps a file from being written for a test: a read-only mount where the platform allows one,
 * else read-only permissions, which are checked by trying to open the file for writing.
 */
#include "test_support/read_only_mount.h"

#include <fstream>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

std::expected<std::shared_ptr<void>, std::string> unwritable(const fs::path& file) {
  if (auto mount = ReadOnlyMount::make(file)) return std::make_shared<ReadOnlyMount>(std::move(*mount));
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A null pointer with a deleter: the deleter still runs when the last copy goes, and also here
  // on the error path, restoring owner read and write.
  std::shared_ptr<void> writable_again(nullptr, [file](void*) {
    std::error_code ignored;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ignored);
  });
  if (std::fstream(file, std::ios::in | std::ios::out).is_open())
    return std::unexpected("permissions do not stop this user");
  return writable_again;
}

}  // namespace test_support

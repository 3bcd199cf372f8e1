/*
 * Implements the test helpers that behave the same on every platform: FileLock's check of whether
 * the lock holds, and switching or reading a file's write permission.
 */
#include "support.h"

#include "base/file.h"

namespace patcher::testing {

// A lock counts as in effect when a read-only open fails right now.
bool FileLock::effective() const { return !base::File::open(path_, base::OpenMode::Read).has_value(); }

void set_readonly(const std::filesystem::path& path, bool readonly) {
  using std::filesystem::perms;
  // Adds or removes the write bit for owner, group and others together; the read and execute bits
  // are left alone.
  std::filesystem::permissions(path, perms::owner_write | perms::group_write | perms::others_write,
                               readonly ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
}

bool is_readonly(const std::filesystem::path& path) {
  return (std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write) ==
         std::filesystem::perms::none;
}

}  // namespace patcher::testing

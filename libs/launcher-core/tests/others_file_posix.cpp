#include "others_file.h"

#include "test_support/read_only_mount.h"

namespace launcher_core::test {

std::expected<std::shared_ptr<void>, std::string> as_another_users(const std::filesystem::path& file) {
  auto mount = test_support::ReadOnlyMount::make(file);
  if (!mount) return std::unexpected(mount.error());
  return std::make_shared<test_support::ReadOnlyMount>(std::move(*mount));
}

}  // namespace launcher_core::test

#include "others_file.h"

#include <system_error>

namespace launcher_core::test {

namespace fs = std::filesystem;

std::expected<std::shared_ptr<void>, std::string> as_another_users(const fs::path& file) {
  constexpr auto writes = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  std::error_code ec;
  fs::permissions(file, writes, fs::perm_options::remove, ec);  // sets the read-only attribute
  if (ec) return std::unexpected("cannot make " + file.string() + " read-only: " + ec.message());
  // Writable again afterwards, so that its folder can be removed.
  return std::shared_ptr<void>(nullptr, [file](void*) {
    std::error_code ignored;
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ignored);
  });
}

}  // namespace launcher_core::test

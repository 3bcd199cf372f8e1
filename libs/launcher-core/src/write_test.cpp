#include "launcher_core/write_test.h"

#include "base/file.h"
#include "base/fs.h"

namespace launcher_core {

std::expected<void, LauncherError> write_test(const std::filesystem::path& dir) {
  auto io_error = [](base::IoError error) {
    return std::unexpected(LauncherError{LauncherError::Io{std::move(error)}});
  };
  if (auto created = base::create_dir_all(dir); !created) return io_error(created.error());
  auto probe = dir / ".vexmoor-write-test";
  // The folder may be shared: whatever is at the name (a probe left over, a link someone put
  // there, dangling or not) goes as a name, never followed; a folder stays and fails the creation.
  (void)base::remove_file(probe);
  auto file = base::File::open(probe, base::OpenMode::CreateNew);
  if (!file) return io_error(file.error());
  (void)file->close();
  (void)base::remove_file(probe);
  return {};
}

}  // namespace launcher_core

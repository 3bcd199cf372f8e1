#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "update_error.h"
#include "updater/install.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

// Flushes the folder so that the rename survives a crash; a failure only loses that guarantee.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string_view platform_key() { return "linux-x86_64"; }

std::expected<fs::path, UpdateError> current_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(detail::io_error("/proc/self/exe", base::IoError::from_os(ec.value())));
  return exe;
}

fs::path download_prefix(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".update.");
}

std::string_view download_suffix() { return ""; }

fs::path install_lock_path(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".update.lock");
}

std::expected<Installed, UpdateError> install_file(base::TempFile& downloaded, const fs::path& target,
                                                   const Verify& verify) {
  if (auto verified = verify(downloaded.file(), downloaded.path()); !verified) return std::unexpected(verified.error());
  // The new executable gets the old one's permissions, and can always be run by its owner.
  std::error_code ec;
  fs::perms perms = fs::status(target, ec).permissions();
  if (ec || perms == fs::perms::unknown)
    perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
            fs::perms::others_exec;
  perms |= fs::perms::owner_exec;
  if (auto set = downloaded.file().set_mode(unsigned(perms)); !set)
    return std::unexpected(detail::io_error(downloaded.path(), set.error()));
  // One rename: the running process keeps its open file, later starts get the new one, and a
  // failure leaves the old executable where it was.
  if (auto replaced = downloaded.rename_over(target); !replaced) {
    return std::unexpected(detail::io_error(target, replaced.error()));
  }
  sync_folder(target.parent_path());
  return Installed{.end_launcher = false};
}

}  // namespace updater

/*
 * Makes a path read-only for this process only. The process gets a mount namespace of its own,
 * entered once and remembered in a static flag. The path is bind-mounted onto itself, and that
 * bind is remounted read-only; the destructor detaches the bind, so the writable view returns.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "test_support/read_only_mount.h"

namespace test_support {
namespace {

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

bool write_text(const char* path, const std::string& text) {
  std::ofstream out(path);
  return bool(out << text << std::flush);
}

// A mount namespace of this process's own, whose mounts never reach the rest of the system.
std::expected<void, std::string> enter_private_namespace() {
  static bool entered = false;
  if (entered) return {};
  // This succeeds only with privilege, as when run as root.
  if (::unshare(CLONE_NEWNS) != 0) {
    // Not privileged: a user namespace in which this user is root grants the mount namespace.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::unexpected(os_error("unshare"));
    // setgroups must be denied before an unprivileged process may write gid_map. Each map sends
    // this one id to itself, as in "1000 1000 1".
    if (!write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return std::unexpected("cannot map this user into a user namespace");
  }
  // Private propagation keeps the bind mounts below from reaching the mounts outside the
  // namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::unexpected(os_error("mount --make-rprivate /"));
  entered = true;
  return {};
}

}  // namespace

std::expected<void, std::string> ReadOnlyMount::prepare() { return enter_private_namespace(); }

std::expected<ReadOnlyMount, std::string> ReadOnlyMount::make(const std::filesystem::path& folder) {
  if (auto entered = prepare(); !entered) return std::unexpected(entered.error());
  // A bind of the path onto itself gives it a mount of its own, so the read-only flag below
  // touches only that path.
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return std::unexpected(os_error("mount --bind " + folder.string()));
  // It is built before the remount so that, if the remount fails, its destructor still removes the
  // bind.
  ReadOnlyMount mounted(folder);
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    return std::unexpected(os_error("mount -o remount,ro " + folder.string()));
  return mounted;
}

ReadOnlyMount::~ReadOnlyMount() {
  // A moved-from object has an empty path and unmounts nothing; MNT_DETACH succeeds even while
  // files under the mount are open.
  if (!folder_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace test_support

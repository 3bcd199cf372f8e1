/*
 * Wraps a POSIX file descriptor in File: open maps each OpenMode to open(2) flags, and each other
 * method makes one system call on the stored descriptor, turning a failure into an errno-based
 * IoError. close sets the stored descriptor to -1 before closing, so a second close does nothing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file.h"

namespace base {

std::expected<File, IoError> File::open(const std::filesystem::path& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal.
    case OpenMode::Read: flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY; break;
    case OpenMode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    // With O_CREAT and O_EXCL the call fails with EEXIST whenever the name already exists, a
    // dangling link included, so a file returned in this mode was made by this call.
    case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case OpenMode::ReadPinned: flags |= O_RDONLY; break;
  }
  // The 0666 permissions are narrowed by the process umask, and only matter when O_CREAT makes a
  // new file.
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return std::unexpected(last_os_error());
  File file(fd);
  // Reads block as usual; only the opening must not wait.
  if (mode == OpenMode::Read && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    return std::unexpected(last_os_error());
  return file;
}

std::expected<std::uint64_t, IoError> File::regular_size() {
  struct stat st {};
  if (::fstat(int(handle_), &st) != 0) return std::unexpected(last_os_error());
  // A directory gets the system code EISDIR, while pipes, devices and other non-regular types get
  // an InvalidInput error that has no OS code.
  if (S_ISDIR(st.st_mode)) return std::unexpected(IoError::from_os(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(IoError::custom(ErrorKind::InvalidInput, "not a regular file"));
  return std::uint64_t(st.st_size);
}

std::expected<std::size_t, IoError> File::read(std::span<char> buffer) {
  // One read call: it may return fewer bytes than asked and 0 at end of file; EINTR is reported as
  // an error, not retried.
  ssize_t n = ::read(int(handle_), buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(last_os_error());
  return std::size_t(n);
}

std::expected<std::size_t, IoError> File::write(std::span<const char> data) {
  // The count may be less than data.size(); it is returned as is, without retrying the rest.
  ssize_t n = ::write(int(handle_), data.data(), data.size());
  if (n < 0) return std::unexpected(last_os_error());
  return std::size_t(n);
}

std::expected<void, IoError> File::rewind() {
  if (::lseek(int(handle_), 0, SEEK_SET) < 0) return std::unexpected(last_os_error());
  return {};
}

std::expected<void, IoError> File::set_mode(unsigned mode) {
  if (::fchmod(int(handle_), mode_t(mode)) != 0) return std::unexpected(last_os_error());
  return {};
}

std::expected<void, IoError> File::sync() {
  if (::fsync(int(handle_)) != 0) return std::unexpected(last_os_error());
  return {};
}

std::expected<void, IoError> File::close() {
  if (handle_ < 0) return {};
  int fd = int(std::exchange(handle_, -1));
  // EINTR from close is taken as success; the stored descriptor is already -1, so it is never
  // closed twice.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_os_error());
  return {};
}

}  // namespace base

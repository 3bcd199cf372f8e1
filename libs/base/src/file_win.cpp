/*
 * Wraps a Windows HANDLE, stored as an intptr_t, in File with the same calls as the POSIX version:
 * open maps each OpenMode to CreateFileW access, disposition and sharing, and the rest each make
 * one Win32 call and report GetLastError through last_os_error. set_mode does nothing here, and
 * close resets the handle to -1 so a repeated close is a no-op.
 */
#include <windows.h>

#include <limits>

#include "base/file.h"

namespace base {
namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

std::expected<File, IoError> File::open(const std::filesystem::path& path, OpenMode mode) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  // Other openers may read, write, rename or delete the file meanwhile; only ReadPinned narrows
  // this to reading, so no one can write or delete it while this handle is open.
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (mode) {
    case OpenMode::Read: break;
    case OpenMode::Write: access = GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    // FILE_APPEND_DATA without FILE_WRITE_DATA sends every write to the end of the file, wherever
    // the file pointer is.
    case OpenMode::Append: access = FILE_APPEND_DATA; disposition = OPEN_ALWAYS; break;
    case OpenMode::CreateNew:
      // The name itself, not what a link there points to: a link or a dangling link fails.
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_NEW;
      flags |= FILE_FLAG_OPEN_REPARSE_POINT;
      break;
    case OpenMode::ReadPinned: share = FILE_SHARE_READ; break;
  }
  HANDLE h = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  return File(reinterpret_cast<std::intptr_t>(h));
}

std::expected<std::uint64_t, IoError> File::regular_size() {
  BY_HANDLE_FILE_INFORMATION info{};
  // Pipes, consoles and other non-disk handles, and a failed information query, are all reported
  // as not a regular file.
  if (::GetFileType(as_handle(handle_)) != FILE_TYPE_DISK || !::GetFileInformationByHandle(as_handle(handle_), &info))
    return std::unexpected(IoError::custom(ErrorKind::InvalidInput, "not a regular file"));
  // A directory gives ERROR_ACCESS_DENIED, which kind_of maps to PermissionDenied.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(IoError::from_os(ERROR_ACCESS_DENIED));
  // Example: nFileSizeHigh 1 and nFileSizeLow 0x10 give 0x100000010 bytes.
  return (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

std::expected<std::size_t, IoError> File::read(std::span<char> buffer) {
  // ReadFile takes a DWORD length, so a larger buffer is read at most 0xFFFFFFFF bytes per call
  // and the caller sees a short count.
  DWORD chunk = DWORD(std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max()));
  DWORD n = 0;
  if (!::ReadFile(as_handle(handle_), buffer.data(), chunk, &n, nullptr)) {
    // A pipe whose writer has closed reports ERROR_BROKEN_PIPE; it is returned as 0 bytes, the
    // same end-of-file signal as POSIX.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return std::unexpected(last_os_error());
  }
  return std::size_t(n);
}

std::expected<std::size_t, IoError> File::write(std::span<const char> data) {
  DWORD chunk = DWORD(std::min<std::size_t>(data.size(), std::numeric_limits<DWORD>::max()));
  DWORD n = 0;
  if (!::WriteFile(as_handle(handle_), data.data(), chunk, &n, nullptr))
    return std::unexpected(last_os_error());
  return std::size_t(n);
}

std::expected<void, IoError> File::rewind() {
  if (!::SetFilePointerEx(as_handle(handle_), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
    return std::unexpected(last_os_error());
  return {};
}

// There are no POSIX permission bits to set here; the request is accepted and ignored.
std::expected<void, IoError> File::set_mode(unsigned) { return {}; }

std::expected<void, IoError> File::sync() {
  if (!::FlushFileBuffers(as_handle(handle_))) return std::unexpected(last_os_error());
  return {};
}

std::expected<void, IoError> File::close() {
  if (handle_ == -1) return {};
  HANDLE h = as_handle(std::exchange(handle_, -1));
  if (!::CloseHandle(h)) return std::unexpected(last_os_error());
  return {};
}

}  // namespace base

#include <windows.h>

#include <utility>

#include "base/file_lock.h"
#include "file_lock_detail.h"

// The status behind the last failed call: tells a file being deleted from an access refused.
extern "C" LONG NTAPI RtlGetLastNtStatus();

namespace base {
namespace {

constexpr LONG status_delete_pending = LONG(0xC0000056);

HANDLE open_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  if (detail::passing_failure()) {
    ::SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The open failed on a file its holder has marked for deletion.
bool delete_pending() {
  return ::GetLastError() == ERROR_ACCESS_DENIED && RtlGetLastNtStatus() == status_delete_pending;
}

struct Opened {
  HANDLE handle = INVALID_HANDLE_VALUE;  // with the last error set when invalid
  bool created = false;
};

// The lock file, made when missing; one this user may not write (another user's, read-only, on a
// write-protected volume) is opened for reading, which `LockFileEx` needs no more than, with the
// right to delete it where that is granted.
Opened open_lock_file(const std::filesystem::path& path, bool remove) {
  const DWORD deletes = remove ? DELETE : 0;
  HANDLE h = open_file(path, GENERIC_READ | GENERIC_WRITE | deletes, OPEN_ALWAYS);
  const DWORD refused = ::GetLastError();
  if (h != INVALID_HANDLE_VALUE) return {h, refused != ERROR_ALREADY_EXISTS};
  if (delete_pending() || (refused != ERROR_ACCESS_DENIED && refused != ERROR_WRITE_PROTECT)) return {};
  h = open_file(path, GENERIC_READ | deletes, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE && remove && !delete_pending()) h = open_file(path, GENERIC_READ, OPEN_EXISTING);
  // Why it could not be made says more than why it could not be read, unless that may pass.
  if (h == INVALID_HANDLE_VALUE && !delete_pending() && ::GetLastError() != ERROR_SHARING_VIOLATION)
    ::SetLastError(refused);
  return {h, false};
}

bool lock_once(HANDLE h) {
  if (detail::locks_unsupported()) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  OVERLAPPED at{};
  return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

}  // namespace

// Another program holds the file open without sharing it: scanners, backup and sync clients do so
// for moments.
bool detail::passes(const IoError& error) { return error.code == ERROR_SHARING_VIOLATION; }

std::expected<std::optional<FileLock>, IoError> FileLock::try_lock(const std::filesystem::path& path,
                                                                   OnRelease on_release) {
  const bool remove = on_release == OnRelease::RemoveFile;
  // A file its holder has just marked for deletion refuses every open until its last handle
  // closes, then is gone: try again shortly. A name held in that state this long is as good as
  // held (`lock_within` waits on).
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto [h, created] = open_lock_file(path, remove);
    if (h == INVALID_HANDLE_VALUE) {
      if (remove && delete_pending()) {
        ::Sleep(1);
        continue;
      }
      return std::unexpected(last_os_error());
    }
    FileLock lock(reinterpret_cast<std::intptr_t>(h), {});
    if (remove) {
      // Removing a link planted at the name is not ours to do.
      BY_HANDLE_FILE_INFORMATION info{};
      if (!::GetFileInformationByHandle(h, &info)) return std::unexpected(last_os_error());
      if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return std::unexpected(IoError::from_os(ERROR_CANT_RESOLVE_FILENAME));
    }
    if (!lock_once(h)) {
      if (::GetLastError() == ERROR_LOCK_VIOLATION) return std::nullopt;
      const auto error = last_os_error();
      // Where files cannot be locked, a lock file this call made is not left behind.
      if (remove && created) lock.removed_ = path;
      return std::unexpected(error);
    }
    // A file marked for deletion keeps its name until its last handle closes, and no new file can
    // take the name before then: whoever locks it holds the name, as a file at it.
    if (remove) lock.removed_ = path;
    return std::optional<FileLock>(std::move(lock));
  }
  return std::nullopt;
}

void FileLock::release() {
  if (handle_ == -1) return;
  HANDLE h = reinterpret_cast<HANDLE>(std::exchange(handle_, -1));
  if (!removed_.empty()) {
    // Marked while still locked; the file goes with the last handle, which is usually this one.
    FILE_DISPOSITION_INFO dispose{TRUE};
    ::SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
    removed_.clear();
  }
  ::CloseHandle(h);  // closing the handle unlocks
}

}  // namespace base

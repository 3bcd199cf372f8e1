#include <windows.h>

#include <utility>

#include "base/file_lock.h"

// The status behind the last failed call: tells a file being deleted from an access refused.
extern "C" LONG NTAPI RtlGetLastNtStatus();

namespace base {
namespace {

constexpr LONG status_delete_pending = LONG(0xC0000056);

}  // namespace

std::expected<std::optional<FileLock>, IoError> FileLock::try_lock(const std::filesystem::path& path,
                                                                   OnRelease on_release) {
  const bool remove = on_release == OnRelease::RemoveFile;
  // A file its holder has just marked for deletion refuses every open until its last handle
  // closes, then is gone: try again shortly. A name held in that state this long is as good as held.
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | (remove ? DELETE : 0),
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (remove && ::GetLastError() == ERROR_ACCESS_DENIED && RtlGetLastNtStatus() == status_delete_pending) {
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
    OVERLAPPED at{};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      if (::GetLastError() == ERROR_LOCK_VIOLATION) return std::nullopt;
      return std::unexpected(last_os_error());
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

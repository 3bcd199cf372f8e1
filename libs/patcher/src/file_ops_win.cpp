#include <windows.h>

#include "base/fs.h"
#include "file_ops.h"

namespace patcher::detail {
namespace {

// mingw-w64 hides these behind a test of _WIN32_WINNT against an NTDDI value; they are the
// Windows 10 1607 class of SetFileInformationByHandle.
constexpr auto disposition_info_ex = FILE_INFO_BY_HANDLE_CLASS(21);  // FileDispositionInfoEx

struct Handle {
  HANDLE value;
  explicit Handle(HANDLE h) : value(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
  }
  explicit operator bool() const { return value != INVALID_HANDLE_VALUE; }
};

// Opened for deletion only; without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all.
Handle open_for_delete(const std::filesystem::path& path) {
  return Handle(::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool is_non_empty_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) && !std::filesystem::is_empty(path, ec) && !ec;
}

// Sets the attributes of the entry itself: opened without following a link, so a link's target
// keeps its own. GetFileAttributesW does not follow links either.
bool set_attributes(const std::filesystem::path& path, DWORD attributes) {
  Handle entry(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) return false;
  FILE_BASIC_INFO info{};  // zero times are left unchanged; zero attributes would be too
  info.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return ::SetFileInformationByHandle(entry.value, FileBasicInfo, &info, sizeof info);
}

// Where the volume or the system cannot delete with POSIX semantics (FAT volumes, Wine), the same
// end is reached by taking the read-only attribute off first; it is put back if that fails too.
bool delete_without_readonly(const std::filesystem::path& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
      !set_attributes(path, attributes & ~FILE_ATTRIBUTE_READONLY))
    return false;
  if (::DeleteFileW(path.c_str())) return true;
  set_attributes(path, attributes);
  return false;
}

DWORD delete_posix(const std::filesystem::path& path) {
  Handle file = open_for_delete(path);
  if (!file) return ::GetLastError();
  FILE_DISPOSITION_INFO_EX info{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
  if (!::SetFileInformationByHandle(file.value, disposition_info_ex, &info, sizeof info)) return ::GetLastError();
  return ERROR_SUCCESS;
}

}  // namespace

std::expected<void, base::IoError> remove_entry(const std::filesystem::path& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return std::unexpected(base::IoError::from_os(int(error)));
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
    // A link to a folder (or a junction): RemoveDirectoryW removes the link, not the folder.
    if (!::RemoveDirectoryW(path.c_str())) return std::unexpected(base::last_os_error());
    return {};
  }
  return delete_file(path);
}

// The link itself on a link: Windows links carry attributes of their own.
void clear_readonly(const std::filesystem::path& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    (void)set_attributes(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

// base's replace also waits out another opener of the target (a scanner, or another install's
// rename of the same file), which Windows without POSIX renames (FAT, Wine) refuses meanwhile.
std::expected<void, base::IoError> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto replaced = base::replace_file(from, to);
  if (!replaced && replaced.error().code == int(ERROR_ACCESS_DENIED) && is_non_empty_folder(to))
    return std::unexpected(base::IoError::from_os(ERROR_DIR_NOT_EMPTY));
  return replaced;
}

std::expected<void, base::IoError> delete_file(const std::filesystem::path& path) {
  if (::DeleteFileW(path.c_str())) return {};
  DWORD first = ::GetLastError();
  if (first == ERROR_ACCESS_DENIED) {
    DWORD second = delete_posix(path);
    if (second == ERROR_SUCCESS) return {};
    bool unsupported = second == ERROR_INVALID_PARAMETER || second == ERROR_NOT_SUPPORTED || second == ERROR_INVALID_FUNCTION;
    if (unsupported && delete_without_readonly(path)) return {};
  }
  return std::unexpected(base::IoError::from_os(int(first)));
}

}  // namespace patcher::detail

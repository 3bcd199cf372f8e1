#include <windows.h>

#include <cstring>
#include <vector>

#include "base/fs.h"

namespace base {
namespace {

// FileRenameInfoEx (Windows 10 1607); mingw-w64 declares it only for _WIN32_WINNT >= 0x0A000002.
constexpr auto file_rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A file can't be renamed over one that another process holds open (even with delete sharing)
// unless the rename uses POSIX semantics (Windows 10 1607 and later, NTFS): then the open handles
// keep the old file and the name moves at once.
bool posix_rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  HANDLE file = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::wstring& name = to.native();
  std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), info->FileNameLength);
  bool renamed = ::SetFileInformationByHandle(file, file_rename_info_ex, info, DWORD(buffer.size()));
  ::CloseHandle(file);
  return renamed;
}

}  // namespace

std::expected<void, IoError> create_dir(const std::filesystem::path& path) {
  if (!::CreateDirectoryW(path.c_str(), nullptr)) return std::unexpected(last_os_error());
  return {};
}

std::expected<void, IoError> replace_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
  auto move = [&] {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  };
  if (move()) return {};
  auto error = last_os_error();
  if (error.code != ERROR_ACCESS_DENIED && error.code != ERROR_SHARING_VIOLATION)
    return std::unexpected(error);
  if (posix_rename_over(from, to)) return {};
  // Without POSIX semantics (older Windows, FAT, Wine) wait for the other openers, which read
  // briefly (indexers, virus scanners, our own loads).
  for (int attempt = 0; attempt < 100; ++attempt) {
    ::Sleep(10);
    if (move()) return {};
  }
  return std::unexpected(error);
}

std::expected<void, IoError> remove_file(const std::filesystem::path& path) {
  if (!::DeleteFileW(path.c_str())) return std::unexpected(last_os_error());
  return {};
}

}  // namespace base

/*
 * Windows versions of the test helpers. The file lock is a handle opened without sharing, the test
 * server is plain HTTP with default options, and symbolic links are made and inspected through the
 * Win32 API.
 */
#include <windows.h>

#include "support.h"

namespace patcher::testing {

FileLock::FileLock(const std::filesystem::path& path)
    : path_(path),
      handle_(reinterpret_cast<std::intptr_t>(
          ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))) {}

std::expected<TestServer, std::string> start_server(const std::filesystem::path&) {
  auto server = http_testing::Server::start();
  if (!server) return std::unexpected(server.error());
  // Default options suit plain HTTP, so the certificate folder is unused.
  return TestServer{std::move(*server), http::Options{}};
}

FileLock::~FileLock() {
  if (HANDLE h = reinterpret_cast<HANDLE>(handle_); h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

// std::filesystem of libstdc++ neither makes nor sees links on Windows. Wine's CreateSymbolicLinkW
// reports success and makes nothing, so the link is looked for afterwards.
bool make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
  constexpr DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (developer mode)
  DWORD flags = unprivileged | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags))
    (void)::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags & ~unprivileged);
  return is_link(link);
}

bool entry_exists(const std::filesystem::path& path) {
  // Any attribute result counts as existing, including a link whose target is missing.
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_link(const std::filesystem::path& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  // Any reparse point counts as a link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace patcher::testing

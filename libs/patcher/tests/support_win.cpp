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
  return TestServer{std::move(*server), http::Options{}};
}

FileLock::~FileLock() {
  if (HANDLE h = reinterpret_cast<HANDLE>(handle_); h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

}  // namespace patcher::testing

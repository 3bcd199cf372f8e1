#pragma once
// What the patcher's tests share: the scratch folder (test_support), the platform's ways of locking a
// file, links and read-only files, and the test server.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "http/http.h"
#include "http_testing/server.h"
#include "test_support/temp_dir.h"

namespace patcher::testing {

inline constexpr bool on_windows = std::filesystem::path::preferred_separator == '\\';

using test_support::TempDir;
using test_support::utf8;

// Keeps other openers off a file for its lifetime: on Windows a handle without sharing, as a
// running game holds its files; on POSIX the file's permissions taken away (which root ignores).
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& path);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  bool effective() const;  // whether opening the file for reading now fails

 private:
  std::filesystem::path path_;
  std::intptr_t handle_ = -1;
};

// The server the patcher's downloads and fetches talk to, and the client options that trust it:
// HTTPS with a test authority made in `certificate_dir` on Linux, plain HTTP under Wine.
struct TestServer {
  http_testing::Server server;
  http::Options options;
};
[[nodiscard]] std::expected<TestServer, std::string> start_server(const std::filesystem::path& certificate_dir);

void set_readonly(const std::filesystem::path& path, bool readonly);
bool is_readonly(const std::filesystem::path& path);

// Makes `link` a symbolic link to `target` (a folder link when `folder`); false where the system
// or the account cannot make one.
bool make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool folder);
// The directory entry itself, never what a link points to.
bool entry_exists(const std::filesystem::path& path);
bool is_link(const std::filesystem::path& path);

}  // namespace patcher::testing

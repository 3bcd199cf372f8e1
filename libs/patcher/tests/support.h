#pragma once
// What the patcher's tests share: a scratch folder and the platform's ways of locking a file.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "http/http.h"
#include "http_testing/server.h"

namespace patcher::testing {

inline constexpr bool on_windows = std::filesystem::path::preferred_separator == '\\';

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::string text() const;  // the folder as the install folder text (UTF-8)
  std::filesystem::path operator/(std::string_view rel) const;
  // Writes `content` to `rel`, creating its folders.
  void write(std::string_view rel, std::string_view content) const;
  std::string read(std::string_view rel) const;

 private:
  std::filesystem::path path_;
};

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

std::string utf8(const std::filesystem::path& path);

void set_readonly(const std::filesystem::path& path, bool readonly);
bool is_readonly(const std::filesystem::path& path);

// Makes `link` a symbolic link to `target` (a folder link when `folder`); false where the system
// or the account cannot make one.
bool make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool folder);
// The directory entry itself, never what a link points to.
bool entry_exists(const std::filesystem::path& path);
bool is_link(const std::filesystem::path& path);

}  // namespace patcher::testing

#pragma once
// A scratch folder for a test, and the whole-file reads and writes tests do in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// (read-only entries too).
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string text() const;  // the folder as UTF-8 text
  // `rel` is UTF-8, with `/` between names.
  [[nodiscard]] std::filesystem::path operator/(std::string_view rel) const;
  void write(std::string_view rel, std::string_view content) const;  // creates the folders on the way
  [[nodiscard]] std::string read(std::string_view rel) const;

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, replacing it and creating its folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
std::string utf8(const std::filesystem::path& path);

}  // namespace test_support

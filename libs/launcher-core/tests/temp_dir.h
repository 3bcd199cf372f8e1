/*
 * Gives each test its own folder under the system temporary directory, named after the suite and
 * the test plus a random number. The folder is cleared and created on construction and removed
 * recursively on destruction, with errors ignored. write_file and read_file move raw bytes in and
 * out of files.
 */
#pragma once
// A fresh folder per test, removed afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "base/file.h"

namespace launcher_core::test {

class TempDir {
 public:
  TempDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterized test names contain '/', which would otherwise make nested folders.
    for (char& c : name)
      if (c == '/' || c == '\\') c = '-';
    // Unique per run too: several builds' suites may run at once on one machine.
    path_ = std::filesystem::temp_directory_path() /
            ("vexmoor-core-" + name + "-" + std::to_string(std::random_device{}()));
    // Clears any leftover of the same name before creating the folder.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) { return base::read_file(path).value(); }

}  // namespace launcher_core::test

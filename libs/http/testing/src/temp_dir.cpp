/*
 * Makes a fresh directory under the system temp path, named from a random number and a
 * process-wide counter. The directory and its contents are removed on destruction, and any errors
 * there are ignored.
 */
#include "http_testing/temp_dir.h"

#include <atomic>
#include <random>
#include <string>

namespace http_testing {

TempDir::TempDir() {
  static std::atomic<unsigned> counter = 0;
  std::random_device random;
  auto name = "vexmoor-http-" + std::to_string(random()) + "-" + std::to_string(counter++);
  path_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace http_testing

/*
 * Creates a uniquely named scratch folder and reads and writes whole files in it, with relative
 * names taken as UTF-8. The destructor first gives the owner full permissions on every entry, so
 * that remove_all can delete read-only files and folders.
 */
#include "test_support/temp_dir.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace test_support {

TempDir::TempDir() {
  static std::atomic<unsigned> counter = 0;
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("vexmoor-test-" + std::to_string(random()) + std::to_string(random()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // Every error is ignored, so the destructor never throws.
  std::error_code ignored;
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::text() const { return utf8(path_); }

std::filesystem::path TempDir::operator/(std::string_view rel) const {
  // `rel` is read as char8_t, so non-ASCII names are taken as UTF-8 and not in the narrow native
  // encoding.
  return path_ / std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(rel.data()), rel.size()));
}

void TempDir::write(std::string_view rel, std::string_view content) const { write_file(*this / rel, content); }

std::string TempDir::read(std::string_view rel) const { return read_file(*this / rel); }

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  // trunc replaces any earlier content; a file that cannot be opened is not written, and no error
  // is reported.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string utf8(const std::filesystem::path& path) {
  // The char8_t units are copied byte for byte into a plain string.
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace test_support

#include "support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "base/file.h"

namespace patcher::testing {

TempDir::TempDir() {
  static std::atomic<int> counter = 0;
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("patcher-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string utf8(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string TempDir::text() const { return utf8(path_); }

std::filesystem::path TempDir::operator/(std::string_view rel) const {
  return path_ / std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(rel.data()), rel.size()));
}

void TempDir::write(std::string_view rel, std::string_view content) const {
  auto path = *this / rel;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string TempDir::read(std::string_view rel) const {
  std::ifstream in(*this / rel, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileLock::effective() const { return !base::File::open(path_, base::OpenMode::Read).has_value(); }

void set_readonly(const std::filesystem::path& path, bool readonly) {
  using std::filesystem::perms;
  std::filesystem::permissions(path, perms::owner_write | perms::group_write | perms::others_write,
                               readonly ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
}

bool is_readonly(const std::filesystem::path& path) {
  return (std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write) ==
         std::filesystem::perms::none;
}

}  // namespace patcher::testing

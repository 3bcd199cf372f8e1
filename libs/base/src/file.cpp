#include "base/file.h"

namespace base {

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

File::~File() { (void)close(); }

std::expected<void, IoError> File::write_all(std::span<const char> data) {
  while (!data.empty()) {
    auto written = write(data);
    if (!written) {
      if (written.error().kind == ErrorKind::Interrupted) continue;
      return std::unexpected(written.error());
    }
    if (*written == 0) return std::unexpected(IoError::custom(ErrorKind::WriteZero, "failed to write whole buffer"));
    data = data.subspan(*written);
  }
  return {};
}

std::expected<std::string, IoError> read_file(const std::filesystem::path& path) {
  auto file = File::open(path, OpenMode::Read);
  if (!file) return std::unexpected(file.error());
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    auto n = file->read(buffer);
    if (!n) {
      if (n.error().kind == ErrorKind::Interrupted) continue;
      return std::unexpected(n.error());
    }
    if (*n == 0) return content;
    content.append(buffer, *n);
  }
}

}  // namespace base

/*
 * Moves file handles, writes a whole buffer, and reads whole files through a 64 KiB buffer with an
 * optional byte limit.
 */
#include "base/file.h"

#include <limits>

namespace base {

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // A self-move leaves the file open and untouched.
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
      // Interrupted writes are retried rather than reported.
      if (written.error().kind == ErrorKind::Interrupted) continue;
      return std::unexpected(written.error());
    }
    // Without this, a write that takes nothing would loop forever.
    if (*written == 0) return std::unexpected(IoError::custom(ErrorKind::WriteZero, "failed to write whole buffer"));
    data = data.subspan(*written);
  }
  return {};
}

namespace {

IoError too_large(std::uint64_t limit) {
  return IoError::custom(ErrorKind::FileTooLarge, "file is larger than " + std::to_string(limit) + " bytes");
}

// The rest of `file`, failing once it passes `limit` bytes.
std::expected<std::string, IoError> read_rest(File& file, std::uint64_t limit) {
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    auto n = file.read(buffer);
    if (!n) {
      if (n.error().kind == ErrorKind::Interrupted) continue;
      return std::unexpected(n.error());
    }
    if (*n == 0) return content;
    // Checked before appending: with a limit of 100 and 90 bytes held, a 20-byte read fails and
    // content does not grow.
    if (content.size() + *n > limit) return std::unexpected(too_large(limit));
    content.append(buffer, *n);
  }
}

}  // namespace

std::expected<std::string, IoError> read_file(const std::filesystem::path& path) {
  auto file = File::open(path, OpenMode::Read);
  if (!file) return std::unexpected(file.error());
  return read_rest(*file, std::numeric_limits<std::uint64_t>::max());
}

std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
  auto file = File::open(path, OpenMode::Read);
  if (!file) return std::unexpected(file.error());
  auto size = file->regular_size();
  if (!size) return std::unexpected(size.error());
  // An oversized file is refused by its size before any of it is read, and read_rest still
  // enforces the limit.
  if (*size > limit) return std::unexpected(too_large(limit));
  return read_rest(*file, limit);  // the file may grow while it is read
}

}  // namespace base

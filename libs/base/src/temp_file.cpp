#include "base/temp_file.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "base/fs.h"

namespace base {
namespace {

std::string random_digits() {
  static constexpr char digits[] = "0123456789abcdef";
  thread_local std::mt19937_64 random(std::random_device{}());
  std::uint64_t value = random();
  std::string text;
  for (int shift = 60; shift >= 0; shift -= 4) text.push_back(digits[(value >> shift) & 0xF]);
  return text;
}

}  // namespace

std::expected<TempFile, IoError> TempFile::create(const std::filesystem::path& prefix, std::string_view suffix) {
  // A taken name (by chance, or by whatever someone put there) is passed over for another.
  constexpr int attempts = 8;
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path path = prefix;
    path += random_digits();
    path += std::string(suffix);
    auto file = File::open(path, OpenMode::CreateNew);
    if (file) return TempFile(std::move(*file), std::move(path));
    if (file.error().kind != ErrorKind::AlreadyExists || attempt == attempts) return std::unexpected(file.error());
  }
}

std::expected<TempFile, IoError> TempFile::beside(const std::filesystem::path& target) {
  std::filesystem::path prefix = target;
  prefix += ".";
  return create(prefix, ".tmp");
}

TempFile::TempFile(TempFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::exchange(other.path_, {})) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() {
  (void)file_.close();
  if (!path_.empty()) (void)remove_file(std::exchange(path_, {}));
}

std::expected<void, IoError> TempFile::rename_over(const std::filesystem::path& target) {
  // Closed first: Windows renames no file open without delete sharing, and POSIX gains nothing
  // from the open descriptor (a rename by name moves what the name holds either way).
  if (auto closed = file_.close(); !closed) return closed;
  if (auto renamed = replace_file(path_, target); !renamed) return renamed;
  path_.clear();
  return {};
}

}  // namespace base

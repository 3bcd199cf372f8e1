#include "base/temp_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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

constexpr std::size_t digit_count = 16;

std::filesystem::path beside_prefix(const std::filesystem::path& target) {
  std::filesystem::path prefix = target;
  prefix += ".";
  return prefix;
}

// What comes before the 16 lowercase hex digits when `name` ends with them and `tail`; compared
// in the system's own characters, so that no name needs converting.
std::optional<std::filesystem::path::string_type> temp_head(const std::filesystem::path::string_type& name,
                                                            const std::filesystem::path::string_type& tail) {
  if (name.size() < digit_count + tail.size() || !name.ends_with(tail)) return std::nullopt;
  const auto digits_end = name.end() - tail.size();
  if (!std::all_of(digits_end - digit_count, digits_end,
                   [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return std::nullopt;
  return name.substr(0, name.size() - tail.size() - digit_count);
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
  return create(beside_prefix(target), ".tmp");
}

void TempFile::remove_stale(const std::filesystem::path& prefix, std::string_view suffix) {
  remove_stale_in(prefix.parent_path(), Names{prefix.filename().native()}, suffix);
}

void TempFile::remove_stale_in(const std::filesystem::path& folder, const Names& heads, std::string_view suffix) {
  const auto tail = std::filesystem::path(std::string(suffix)).native();
  const std::filesystem::path dir = folder.empty() ? "." : folder;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    auto head = temp_head(it->path().filename().native(), tail);
    if (!head || !heads.contains(*head)) continue;
    // The entry itself is asked: a link is no plain file, whatever it points to. A link put at
    // the name after this check is deleted as a link (unlink, DeleteFileW), never followed.
    std::error_code status_error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), status_error)))
      (void)remove_file(it->path());
  }
}

void TempFile::remove_stale_beside(const std::filesystem::path& target) { remove_stale(beside_prefix(target), ".tmp"); }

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

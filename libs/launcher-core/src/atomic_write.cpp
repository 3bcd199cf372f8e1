#include "launcher_core/atomic_write.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "base/fs.h"
#include "sync_dir.h"

namespace launcher_core {
namespace {

// "{name}.{16 hex digits}.tmp" beside the target: unique per write, so that two writers, or a
// leftover of a killed one, never share it.
std::filesystem::path unique_temp_path(const std::filesystem::path& target) {
  static constexpr char digits[] = "0123456789abcdef";
  thread_local std::mt19937_64 random(std::random_device{}());
  std::uint64_t value = random();
  std::string suffix = ".";
  for (int shift = 60; shift >= 0; shift -= 4) suffix.push_back(digits[(value >> shift) & 0xF]);
  suffix += ".tmp";
  std::filesystem::path tmp = target;
  tmp += suffix;
  return tmp;
}

std::expected<void, base::IoError> write_flushed(base::File& file, std::string_view content, const WriteAll& write) {
  if (auto written = write ? write(file, content) : file.write_all(content); !written) return written;
  if (auto synced = file.sync(); !synced) return synced;
  return file.close();
}

}  // namespace

std::expected<void, base::IoError> write_atomically(const std::filesystem::path& target, std::string_view content,
                                                    const WriteAll& write) {
  // A name that is taken (by chance, or by a folder someone made) is passed over for another.
  constexpr int attempts = 8;
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path tmp = unique_temp_path(target);
    auto file = base::File::open(tmp, base::OpenMode::CreateNew);
    if (!file) {
      if (file.error().kind == base::ErrorKind::AlreadyExists && attempt < attempts) continue;
      return std::unexpected(file.error());
    }
    auto replaced = write_flushed(*file, content, write);
    if (replaced) replaced = base::replace_file(tmp, target);
    if (!replaced) {
      (void)file->close();
      (void)base::remove_file(tmp);
      return replaced;
    }
    return detail::sync_dir(target.parent_path());
  }
}

}  // namespace launcher_core

/*
 * Adds the text form of a SHA-256 digest, and a whole-file digest that reads the file in 64 KiB
 * pieces.
 */
#include "patcher/sha256.h"

#include <vector>

#include "base/file.h"

namespace patcher {

std::string Sha256::finish_hex() {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (std::uint8_t byte : finish()) {
    // Each byte gives two lower-case digits, high nibble first: 0x3c becomes "3c".
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 0xF]);
  }
  return hex;
}

std::expected<std::string, base::IoError> sha256_file(const std::filesystem::path& path) {
  auto file = base::File::open(path, base::OpenMode::Read);
  if (!file) return std::unexpected(file.error());
  Sha256 digest;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    auto n = file->read(buffer);
    if (!n) {
      // Interrupted reads are retried. A read of zero bytes ends the file, so an empty file yields
      // the digest of no data.
      if (n.error().kind == base::ErrorKind::Interrupted) continue;
      return std::unexpected(n.error());
    }
    if (*n == 0) return digest.finish_hex();
    digest.update(std::span(buffer).first(*n));
  }
}

}  // namespace patcher

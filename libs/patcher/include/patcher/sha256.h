#pragma once
// SHA-256 taken in pieces (OpenSSL's EVP on Linux, BCrypt on Windows), and the digest of a file.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "base/io_error.h"

namespace patcher {

class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void update(std::span<const char> data);
  // The digest of everything fed so far; the object is spent afterwards.
  [[nodiscard]] std::array<std::uint8_t, 32> finish();
  // The digest as 64 lower-case hexadecimal characters.
  [[nodiscard]] std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The file's digest as 64 lower-case hexadecimal characters, read in 64 KiB pieces through one
// buffer. Errors are the system's, of opening (a folder cannot be opened on Windows) or reading.
[[nodiscard]] std::expected<std::string, base::IoError> sha256_file(const std::filesystem::path& path);

}  // namespace patcher

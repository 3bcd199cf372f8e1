/*
 * Implements Sha256 with Windows CNG. Each State opens its own SHA-256 algorithm provider and
 * creates a hash object on it, and the destructor releases them in reverse order.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>
#include <limits>

#include "patcher/sha256.h"

namespace patcher {

// BCrypt fails here only for lack of memory or a broken system, which nothing could recover from.
struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;

  State() {
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)))
      std::abort();
  }
  // Copying is deleted so each handle is released once; a move of Sha256 moves the pointer to
  // State.
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const char> data) {
  while (!data.empty()) {
    // BCryptHashData takes a ULONG length, so larger spans go in pieces. For example, 5 GiB on a
    // 64-bit build is fed as 4294967295 bytes, then the remaining 1073741825.
    ULONG chunk = ULONG(std::min<std::size_t>(data.size(), std::numeric_limits<ULONG>::max()));
    // The API takes a non-const pointer for its input.
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
    if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash, bytes, chunk, 0))) std::abort();
    data = data.subspan(chunk);
  }
}

std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> out{};
  if (!BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, out.data(), ULONG(out.size()), 0))) std::abort();
  return out;
}

}  // namespace patcher

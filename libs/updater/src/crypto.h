#pragma once
// The two primitives minisign needs: Ed25519 verification and BLAKE2b-512. libsodium on Linux
// (crypto_posix.cpp); libgcrypt on Windows (crypto_win.cpp), for which Debian ships a mingw-w64
// build while libsodium has none.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace updater::detail {

[[nodiscard]] bool ed25519_verify(std::span<const std::uint8_t, 64> signature,
                                  std::span<const std::uint8_t> message,
                                  std::span<const std::uint8_t, 32> public_key);

class Blake2b512 {
 public:
  Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;
  ~Blake2b512();

  void update(std::span<const std::uint8_t> data);
  [[nodiscard]] std::array<std::uint8_t, 64> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace updater::detail

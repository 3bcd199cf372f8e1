#include <sodium.h>

#include <cstdlib>

#include "crypto.h"

namespace updater::detail {
namespace {

void ensure_sodium() {
  // sodium_init is safe to call from several threads and more than once; -1 means no randomness
  // source, which verification does not need but libsodium reports anyway.
  static const int ready = sodium_init();
  if (ready < 0) std::abort();
}

}  // namespace

bool ed25519_verify(std::span<const std::uint8_t, 64> signature, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, 32> public_key) {
  ensure_sodium();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) ==
         0;
}

struct Blake2b512::State {
  crypto_generichash_state hash;
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  ensure_sodium();
  crypto_generichash_init(&state_->hash, nullptr, 0, 64);
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::span<const std::uint8_t> data) {
  crypto_generichash_update(&state_->hash, data.data(), data.size());
}

std::array<std::uint8_t, 64> Blake2b512::finish() {
  std::array<std::uint8_t, 64> out{};
  crypto_generichash_final(&state_->hash, out.data(), out.size());
  return out;
}

}  // namespace updater::detail

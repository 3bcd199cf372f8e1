/*
 * Implements Sha256 with an OpenSSL EVP context that State owns; Free releases it with
 * EVP_MD_CTX_free.
 */
#include <openssl/evp.h>

#include <cstdlib>

#include "patcher/sha256.h"

namespace patcher {

struct Sha256::State {
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
};

// The EVP calls fail only when memory runs out, which nothing here could recover from.
Sha256::Sha256() : state_(std::make_unique<State>()) {
  // A failed allocation leaves ctx null, so a null ctx and a failed init both end the process
  // rather than leave an unusable digest.
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const char> data) {
  if (EVP_DigestUpdate(state_->ctx.get(), data.data(), data.size()) != 1) std::abort();
}

std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> out{};
  // Writes the 32-byte digest. The length output is not needed, because SHA-256 always gives 32
  // bytes.
  if (EVP_DigestFinal_ex(state_->ctx.get(), out.data(), nullptr) != 1) std::abort();
  return out;
}

}  // namespace patcher

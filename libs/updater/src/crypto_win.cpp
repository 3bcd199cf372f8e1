#include <gcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "crypto.h"

namespace updater::detail {
namespace {

void ensure_gcrypt() {
  static const bool ready = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);  // only public data passes through here
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  if (!ready) std::abort();
}

struct Sexp {
  gcry_sexp_t value = nullptr;
  Sexp() = default;
  Sexp(const Sexp&) = delete;
  Sexp& operator=(const Sexp&) = delete;
  ~Sexp() { gcry_sexp_release(value); }
};

}  // namespace

bool ed25519_verify(std::span<const std::uint8_t, 64> signature, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, 32> public_key) {
  ensure_gcrypt();
  Sexp key, sig, data;
  if (gcry_sexp_build(&key.value, nullptr, "(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))", 32,
                      public_key.data()) != 0) {
    return false;
  }
  if (gcry_sexp_build(&sig.value, nullptr, "(sig-val(eddsa(r %b)(s %b)))", 32, signature.data(), 32,
                      signature.data() + 32) != 0) {
    return false;
  }
  if (gcry_sexp_build(&data.value, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))",
                      static_cast<int>(message.size()), message.data()) != 0) {
    return false;
  }
  return gcry_pk_verify(sig.value, data.value, key.value) == 0;
}

struct Blake2b512::State {
  gcry_md_hd_t hash = nullptr;
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  ensure_gcrypt();
  if (gcry_md_open(&state_->hash, GCRY_MD_BLAKE2B_512, 0) != 0) std::abort();
}

Blake2b512::~Blake2b512() { gcry_md_close(state_->hash); }

void Blake2b512::update(std::span<const std::uint8_t> data) { gcry_md_write(state_->hash, data.data(), data.size()); }

std::array<std::uint8_t, 64> Blake2b512::finish() {
  std::array<std::uint8_t, 64> out{};
  const unsigned char* digest = gcry_md_read(state_->hash, GCRY_MD_BLAKE2B_512);
  if (digest == nullptr) std::abort();
  std::copy(digest, digest + out.size(), out.begin());
  return out;
}

}  // namespace updater::detail

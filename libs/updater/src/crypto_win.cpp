/*
 * Implements Ed25519 verification and BLAKE2b-512 with libgcrypt, setting the library up once
 * before first use and wrapping its handles in owners that release them when they leave scope.
 * Verification decodes the key and R, checks S against the group order, hashes R, A and the
 * message with SHA-512, and compares both sides of the curve equation.
 */
#include <gcrypt.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "crypto.h"

namespace updater::detail {
namespace {

// Runs the library setup once per process through a function-local static; a library older than
// the headers it was built against aborts the process.
void ensure_gcrypt() {
  static const bool ready = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);  // only public data passes through here
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  if (!ready) std::abort();
}

// Owns one MPI and releases it on destruction; moving hands the MPI over and leaves the source
// holding null.
struct Mpi {
  gcry_mpi_t value = nullptr;
  Mpi() = default;
  explicit Mpi(gcry_mpi_t v) : value(v) {}
  Mpi(Mpi&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
  Mpi(const Mpi&) = delete;
  Mpi& operator=(const Mpi&) = delete;
  ~Mpi() { gcry_mpi_release(value); }
};

// Owns one curve point, a fresh one unless one is given; it cannot be copied, so each point has
// exactly one owner.
struct Point {
  gcry_mpi_point_t value = gcry_mpi_point_new(0);
  Point() = default;
  explicit Point(gcry_mpi_point_t v) : value(v) {}
  Point(const Point&) = delete;
  Point& operator=(const Point&) = delete;
  ~Point() { gcry_mpi_point_release(value); }
};

struct Context {
  gcry_ctx_t value = nullptr;
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() { gcry_ctx_release(value); }
};

// A little-endian number, as Ed25519 writes scalars.
Mpi little_endian(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> reversed(bytes.rbegin(), bytes.rend());
  Mpi n;
  if (gcry_mpi_scan(&n.value, GCRYMPI_FMT_USG, reversed.data(), reversed.size(), nullptr) != 0) std::abort();
  return n;
}

bool decode_point(Point& point, std::span<const std::uint8_t> encoded, gcry_ctx_t ctx) {
  // The encoded point is handed over as an opaque MPI of size * 8 bits, 256 for a 32-byte key or
  // R.
  Mpi value(gcry_mpi_set_opaque_copy(nullptr, encoded.data(), static_cast<unsigned>(encoded.size() * 8)));
  return gcry_mpi_ec_decode_point(point.value, value.value, ctx) == 0;
}

bool same_point(const Point& a, const Point& b, gcry_ctx_t ctx) {
  // Points are compared by their affine coordinates; if either point has none, the two count as
  // different.
  Mpi ax(gcry_mpi_new(0)), ay(gcry_mpi_new(0)), bx(gcry_mpi_new(0)), by(gcry_mpi_new(0));
  if (gcry_mpi_ec_get_affine(ax.value, ay.value, a.value, ctx) != 0) return false;
  if (gcry_mpi_ec_get_affine(bx.value, by.value, b.value, ctx) != 0) return false;
  return gcry_mpi_cmp(ax.value, bx.value) == 0 && gcry_mpi_cmp(ay.value, by.value) == 0;
}

}  // namespace

// Checked with the curve arithmetic rather than gcry_pk_verify: libgcrypt's S-expressions hold at
// most 65535 bytes per value, too few for a whole file under a legacy signature. The check is
// Ed25519's own: S below the group order, and [S]B = R + [k]A with k = SHA-512(R || A || M).
bool ed25519_verify(std::span<const std::uint8_t, 64> signature, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, 32> public_key) {
  ensure_gcrypt();
  Context ctx;
  if (gcry_mpi_ec_new(&ctx.value, nullptr, "Ed25519") != 0) return false;
  Point a, r;
  // A key or an R that does not decode to a curve point fails the check rather than aborting.
  if (!decode_point(a, public_key, ctx.value) || !decode_point(r, signature.first<32>(), ctx.value))
    return false;
  Mpi order(gcry_mpi_ec_get_mpi("n", ctx.value, 1));
  Mpi s = little_endian(signature.last<32>());
  // Rejecting S at or above the order leaves each signature only one accepted encoding of S.
  if (order.value == nullptr || gcry_mpi_cmp(s.value, order.value) >= 0) return false;

  gcry_md_hd_t sha = nullptr;
  if (gcry_md_open(&sha, GCRY_MD_SHA512, 0) != 0) std::abort();
  gcry_md_write(sha, signature.data(), 32);
  gcry_md_write(sha, public_key.data(), public_key.size());
  gcry_md_write(sha, message.data(), message.size());
  // The 64-byte digest is read as a little-endian number and reduced modulo the order to give k.
  Mpi k = little_endian(std::span<const std::uint8_t>(gcry_md_read(sha, GCRY_MD_SHA512), 64));
  gcry_md_close(sha);
  gcry_mpi_mod(k.value, k.value, order.value);

  Point base(gcry_mpi_ec_get_point("g", ctx.value, 1));
  Point left, ka, right;
  // Left side [S]B, right side R + [k]A, all computed in the same curve context.
  gcry_mpi_ec_mul(left.value, s.value, base.value, ctx.value);
  gcry_mpi_ec_mul(ka.value, k.value, a.value, ctx.value);
  gcry_mpi_ec_add(right.value, r.value, ka.value, ctx.value);
  return same_point(left, right, ctx.value);
}

struct Blake2b512::State {
  gcry_md_hd_t hash = nullptr;
};

// Failing to open the hash aborts the process, as no digest could be produced without it.
Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  ensure_gcrypt();
  if (gcry_md_open(&state_->hash, GCRY_MD_BLAKE2B_512, 0) != 0) std::abort();
}

Blake2b512::~Blake2b512() { gcry_md_close(state_->hash); }

void Blake2b512::update(std::span<const std::uint8_t> data) {
  gcry_md_write(state_->hash, data.data(), data.size());
}

std::array<std::uint8_t, 64> Blake2b512::finish() {
  std::array<std::uint8_t, 64> out{};
  // gcry_md_read finalises the digest; the handle stays open until the destructor closes it.
  const unsigned char* digest = gcry_md_read(state_->hash, GCRY_MD_BLAKE2B_512);
  if (digest == nullptr) std::abort();
  std::copy(digest, digest + out.size(), out.begin());
  return out;
}

}  // namespace updater::detail

#pragma once
// Keys and signatures in the format of the `minisign` tool, checked with Ed25519.
//
// A public-key file is a comment line and a Base64 line of "Ed", the 8-byte key id and the
// 32-byte key. A signature file has four lines: an untrusted comment; Base64 of the algorithm
// ("Ed": the file itself is signed; "ED": its BLAKE2b-512 digest is), the key id and the 64-byte
// signature; "trusted comment: " and its text; Base64 of the 64-byte global signature, made over
// the signature bytes followed by the trusted comment's text.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/file.h"
#include "updater/update_error.h"

namespace updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  enum class Algorithm { Legacy, Prehashed };  // "Ed", "ED"
  Algorithm algorithm = Algorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The public-key file's text. Errors are BadKey.
[[nodiscard]] std::expected<PublicKey, UpdateError> read_public_key(std::string_view file_text);
// The build setting: Base64 of the public-key file. Empty is NotConfigured.
[[nodiscard]] std::expected<PublicKey, UpdateError> read_public_key_setting(std::string_view base64);
// The signature file's text (a final line feed optional). Errors are BadSignature.
[[nodiscard]] std::expected<Signature, UpdateError> read_signature(std::string_view file_text);

// Checks `signature` over the whole file at `path` and the trusted comment's global signature.
// The file is streamed for "ED"; an "Ed" signature needs the file in memory, so callers bound its
// size. Errors: WrongKey, Unverified, Io.
[[nodiscard]] std::expected<void, UpdateError> verify_file(const PublicKey& key, const Signature& signature,
                                                           const std::filesystem::path& path);
// The same over an open file, read from its start through this handle; `path` names it in errors.
[[nodiscard]] std::expected<void, UpdateError> verify_file(const PublicKey& key, const Signature& signature,
                                                           base::File& file, const std::filesystem::path& path);

// The key id as minisign prints it: upper-case hex of the id read as a little-endian number,
// without leading zeros.
[[nodiscard]] std::string key_id_text(const KeyId& id);

}  // namespace updater

/*
 * Reads minisign public keys and signature files and checks a file against them. A key setting is
 * Base64 of the whole key file, decoded and then parsed like the file; a signature file gives its
 * algorithm, key id, main signature, trusted comment and global signature. verify_file matches the
 * key id, then checks the main signature over the file or its BLAKE2b-512 digest, then the global
 * signature over the main signature followed by the trusted comment, each failure with its own
 * error kind.
 */
#include "updater/minisign.h"

#include <algorithm>
#include <vector>

#include "base/file.h"
#include "base64.h"
#include "crypto.h"
#include "update_error.h"

namespace updater {
namespace {

using Kind = UpdateError::Kind;

constexpr std::size_t piece_size = 64 * 1024;
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::unexpected<UpdateError> bad_key(std::string_view why) {
  return std::unexpected(detail::error(Kind::BadKey, "invalid updater public key: " + std::string(why)));
}
std::unexpected<UpdateError> bad_signature(std::string_view why) {
  return std::unexpected(detail::error(Kind::BadSignature, "invalid update signature: " + std::string(why)));
}

// The text's lines without their line ends ("\n" or "\r\n"); a final line feed ends the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // Example: "a\r\nb\n" gives ["a", "b"], but "a\n\n" gives ["a", ""], so a blank line at the end
  // counts as a line; empty text gives no lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_to(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // The caller must have checked that bytes holds at least at + N bytes; each caller checks the
  // decoded length first.
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
}

std::expected<void, UpdateError> unverified(std::string why) {
  return std::unexpected(detail::error(Kind::Unverified, std::move(why)));
}

// The bytes the main signature covers: the file itself ("Ed") or its BLAKE2b-512 digest ("ED").
std::expected<std::vector<std::uint8_t>, UpdateError> signed_message(Signature::Algorithm algorithm,
                                                                     base::File& file,
                                                                     const std::filesystem::path& path) {
  // Starts from the beginning whatever the file's position, so the same open file can be verified
  // more than once.
  if (auto start = file.rewind(); !start) return std::unexpected(detail::io_error(path, start.error()));
  detail::Blake2b512 hash;
  std::vector<std::uint8_t> whole;
  std::vector<char> buffer(piece_size);
  for (;;) {
    auto n = file.read(buffer);
    if (!n) return std::unexpected(detail::io_error(path, n.error()));
    if (*n == 0) break;
    auto piece = std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), *n);
    // A legacy signature covers the whole file, which is therefore held in memory; a prehashed one
    // needs only the running digest.
    if (algorithm == Signature::Algorithm::Prehashed) {
      hash.update(piece);
    } else {
      whole.insert(whole.end(), piece.begin(), piece.end());
    }
  }
  if (algorithm == Signature::Algorithm::Legacy) return whole;
  auto digest = hash.finish();
  return std::vector<std::uint8_t>(digest.begin(), digest.end());
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  // The id's bytes are printed last first, two hex digits each, as a little-endian number.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    text += digits[*it >> 4];
    text += digits[*it & 0xf];
  }
  // minisign prints the id as a number: without leading zeros.
  text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
  return text;
}

std::expected<PublicKey, UpdateError> read_public_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  // Exactly two lines are accepted, so a key file with a trailing blank line fails here.
  if (lines.size() != 2) return bad_key("expected a comment line and a key line");
  if (!lines[0].starts_with(untrusted_prefix)) return bad_key("the first line is not an untrusted comment");
  auto bytes = detail::decode_base64(lines[1]);
  // 42 bytes: two algorithm bytes, the 8-byte key id from offset 2 and the 32-byte key from offset
  // 10.
  if (!bytes || bytes->size() != 42) return bad_key("the key line is not Base64 of 42 bytes");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return bad_key("the key is not an Ed25519 key");
  PublicKey key;
  copy_to(key.key_id, *bytes, 2);
  copy_to(key.key, *bytes, 10);
  return key;
}

std::expected<PublicKey, UpdateError> read_public_key_setting(std::string_view base64) {
  // An empty setting is the NotConfigured case, kept apart from a setting that cannot be read.
  if (base64.empty()) {
    return std::unexpected(detail::error(Kind::NotConfigured, "updates are not configured in this build"));
  }
  auto file = detail::decode_base64(base64);
  if (!file) return bad_key("the setting is not Base64");
  return read_public_key(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

std::expected<Signature, UpdateError> read_signature(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() != 4) return bad_signature("expected four lines");
  if (!lines[0].starts_with(untrusted_prefix))
    return bad_signature("the first line is not an untrusted comment");
  if (!lines[2].starts_with(trusted_prefix)) return bad_signature("the third line is not a trusted comment");
  auto main = detail::decode_base64(lines[1]);
  // 74 bytes: two algorithm bytes, the 8-byte key id from offset 2 and the 64-byte signature from
  // offset 10.
  if (!main || main->size() != 74) return bad_signature("the signature line is not Base64 of 74 bytes");
  auto global = detail::decode_base64(lines[3]);
  if (!global || global->size() != 64) return bad_signature("the global signature is not Base64 of 64 bytes");
  Signature signature;
  if ((*main)[0] == 'E' && (*main)[1] == 'd') {
    signature.algorithm = Signature::Algorithm::Legacy;
  } else if ((*main)[0] == 'E' && (*main)[1] == 'D') {
    signature.algorithm = Signature::Algorithm::Prehashed;
  } else {
    return bad_signature("unknown signature algorithm");
  }
  copy_to(signature.key_id, *main, 2);
  copy_to(signature.signature, *main, 10);
  // The comment text after the prefix is kept for the global signature check.
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  copy_to(signature.global_signature, *global, 0);
  return signature;
}

std::expected<void, UpdateError> verify_file(const PublicKey& key, const Signature& signature,
                                             const std::filesystem::path& path) {
  // Opens the file for reading and checks it through the open-file overload.
  auto file = base::File::open(path, base::OpenMode::Read);
  if (!file) return std::unexpected(detail::io_error(path, file.error()));
  return verify_file(key, signature, *file, path);
}

std::expected<void, UpdateError> verify_file(const PublicKey& key, const Signature& signature, base::File& file,
                                             const std::filesystem::path& path) {
  // The key id is compared before any hashing, so a release signed with another key fails as
  // WrongKey rather than Unverified.
  if (signature.key_id != key.key_id) {
    return std::unexpected(detail::error(Kind::WrongKey, "the update is signed by another key (key id " +
                                                             key_id_text(signature.key_id) + ", expected " +
                                                             key_id_text(key.key_id) + ")"));
  }
  auto message = signed_message(signature.algorithm, file, path);
  if (!message) return std::unexpected(message.error());
  if (!detail::ed25519_verify(signature.signature, *message, key.key)) {
    return unverified("the update's signature does not match the downloaded file");
  }
  // The global signature covers the 64 main-signature bytes followed by the trusted comment, so a
  // changed comment fails even when the file's signature holds.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!detail::ed25519_verify(signature.global_signature, global, key.key)) {
    return unverified("the update signature's trusted comment is not signed by the updater's key");
  }
  return {};
}

}  // namespace updater

/*
 * Implements the shared test helpers by running the minisign tool through the shell to make key
 * pairs and signatures, then reading back the files it wrote. make_keys also stores the Base64 of
 * the public-key file as the key setting an updater is given. Any command that exits nonzero
 * throws std::runtime_error naming that command.
 */
#include "support.h"

#include <cstdlib>
#include <stdexcept>

namespace updater::testing {
namespace {

// Single quotes keep spaces in the temporary paths from splitting the shell command.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void run(const std::string& command) {
  // Test-owned paths only; minisign reads no terminal for keys without a password.
  if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("command failed: " + command);
  }
}

}  // namespace

// Standard padded Base64: each 3-byte group becomes four characters. For "ab", n is 0x616200,
// which gives "YWI" plus one '='.
std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Casting to uint8_t first keeps bytes above 127 from sign-extending into the higher bits of
    // n.
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

KeyPair make_keys(const std::filesystem::path& dir, std::string_view name) {
  KeyPair keys{dir / (std::string(name) + ".pub"), dir / (std::string(name) + ".key"), {}};
  // -W makes a key without password and -f overwrites a pair of the same name left by an earlier
  // call.
  run("minisign -G -W -f -p " + quoted(keys.public_file) + " -s " + quoted(keys.secret_file));
  keys.setting = base64(read_file(keys.public_file));
  return keys;
}

std::string sign(const KeyPair& keys, const std::filesystem::path& file, std::string_view trusted_comment,
                 bool legacy) {
  // The signature is written beside the signed file as <name>.minisig, replacing any earlier one,
  // and its text is returned.
  auto signature = file.parent_path() / (file.filename().string() + ".minisig");
  // -l asks for a legacy signature. The trusted comment is wrapped in single quotes as it stands.
  run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + quoted(keys.secret_file) + " -m " +
      quoted(file) + " -x " + quoted(signature) + " -t '" + std::string(trusted_comment) + "'");
  return read_file(signature);
}

}  // namespace updater::testing

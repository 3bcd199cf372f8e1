#pragma once
// What the updater's tests share: keys and signatures made by the `minisign` tool at test time
// (Linux), Base64, and the whole-file reads and writes of test_support.

#include <filesystem>
#include <string>
#include <string_view>

#include "test_support/temp_dir.h"

namespace updater::testing {

std::string base64(std::string_view bytes);
using test_support::read_file;
using test_support::write_file;

struct KeyPair {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string setting;  // Base64 of the public-key file, as a build sets it
};

// A fresh key pair without password in `dir`, named `name`.
KeyPair make_keys(const std::filesystem::path& dir, std::string_view name);

// The text of `file`'s signature file: pre-hashed ("ED") unless `legacy`.
std::string sign(const KeyPair& keys, const std::filesystem::path& file, std::string_view trusted_comment,
                 bool legacy = false);

}  // namespace updater::testing

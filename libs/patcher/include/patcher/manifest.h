#pragma once
// The patch manifest of one channel and its reader. The JSON form (object or array, defaults,
// every rejection message) follows from the descriptions below through the json library.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "json/record.h"

namespace patcher {

// The algorithm of the manifest's digests; "sha256" is the only one.
enum class HashAlgo { Sha256 };

constexpr auto json_variants(HashAlgo) { return std::array{json::Variant{HashAlgo::Sha256, "sha256"}}; }

struct ManifestFile {
  std::string path;  // relative to the install folder, '/'-separated
  std::string hash;  // 64 lower-case hexadecimal characters, compared byte for byte
  std::uint64_t size = 0;  // the progress total only, never compared with the file
  bool ignore_hash = false;  // presence is enough, and a download is not verified
  bool deprecated = false;   // must not be in the installation

  static constexpr auto json_record() {
    return json::record("ManifestFile", json::required("path", &ManifestFile::path),
                        json::required("hash", &ManifestFile::hash), json::required("size", &ManifestFile::size),
                        json::field("ignore_hash", &ManifestFile::ignore_hash),
                        json::field("deprecated", &ManifestFile::deprecated));
  }
  friend bool operator==(const ManifestFile&, const ManifestFile&) = default;
};

struct Manifest {
  std::uint32_t manifest_version = 0;
  std::string channel;
  std::string generated_at;
  HashAlgo hash_algo = HashAlgo::Sha256;
  std::string base_url;
  std::vector<ManifestFile> files;  // manifest order decides the order of planned changes

  static constexpr auto json_record() {
    return json::record("Manifest", json::required("manifest_version", &Manifest::manifest_version),
                        json::required("channel", &Manifest::channel),
                        json::required("generated_at", &Manifest::generated_at),
                        json::required("hash_algo", &Manifest::hash_algo),
                        json::required("base_url", &Manifest::base_url), json::required("files", &Manifest::files));
  }
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The whole of `text` as one record, only whitespace after it. Pure; any thread.
[[nodiscard]] std::expected<Manifest, json::Error> read_manifest(std::string_view text);
[[nodiscard]] std::expected<ManifestFile, json::Error> read_manifest_file(std::string_view text);
[[nodiscard]] std::expected<HashAlgo, json::Error> read_hash_algo(std::string_view text);

}  // namespace patcher

/*
 * Parses JSON text into a whole Manifest, a single ManifestFile or a HashAlgo through json::read,
 * returning the json::Error on failure.
 */
#include "json/read.h"
#include "patcher/manifest.h"

namespace patcher {

std::expected<Manifest, json::Error> read_manifest(std::string_view text) { return json::read<Manifest>(text); }

std::expected<ManifestFile, json::Error> read_manifest_file(std::string_view text) {
  return json::read<ManifestFile>(text);
}

std::expected<HashAlgo, json::Error> read_hash_algo(std::string_view text) { return json::read<HashAlgo>(text); }

}  // namespace patcher

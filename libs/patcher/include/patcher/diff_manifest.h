#pragma once
// Comparing an installation with a manifest: which files must be downloaded, which deleted.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/io_error.h"
#include "patcher/manifest.h"

namespace patcher {

// One planned change of an installation; `path` is always the manifest's path.
struct DiffEntry {
  struct Download {
    std::string path;
    std::string hash;
    std::uint64_t size = 0;
    bool ignore_hash = false;
    friend bool operator==(const Download&, const Download&) = default;
  };
  struct Delete {
    std::string path;
    friend bool operator==(const Delete&, const Delete&) = default;
  };

  std::variant<Download, Delete> change;
  friend bool operator==(const DiffEntry&, const DiffEntry&) = default;
};

// The comparison's default number of hashing threads: the machine's hardware threads, at most 8.
[[nodiscard]] std::size_t hash_threads();

// The plan for `files` under `install_root`: every download in manifest order (missing, or a
// digest that differs from the manifest's byte for byte), then every deletion in manifest order
// (deprecated and present). Presence is a readable metadata query, following links. Fails for a
// manifest path that leaves the folder, or with "hashing {local}: {error}" (the error's kind kept)
// when a present file cannot be hashed; of several failures, the first in manifest order. Reads
// the file system, never changes it.
// The present files are hashed on up to `threads` threads, the caller's among them, one file per
// thread at a time; the result is the same for any count, and 1 hashes on the caller's thread only.
[[nodiscard]] std::expected<std::vector<DiffEntry>, base::IoError> diff_manifest(
    std::span<const ManifestFile> files, std::string_view install_root, std::size_t threads = hash_threads());

// The local path of the manifest path `rel` under `root`: `rel` is split at "/" and "\", each
// segment appended with one native separator. A ".." segment or one holding ":" is rejected with an
// InvalidInput error naming `rel`; empty and "." segments are kept, so "/x" stays inside `root`.
[[nodiscard]] std::expected<std::filesystem::path, base::IoError> local_path(std::string_view root,
                                                                            std::string_view rel);

}  // namespace patcher

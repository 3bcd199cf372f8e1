#include "patcher/diff_manifest.h"

#include "path_text.h"
#include "patcher/sha256.h"

namespace patcher {
namespace {

// Whether a present, hashed file differs from its entry; a failed digest fails the comparison.
std::expected<bool, base::IoError> differs(const std::filesystem::path& local, const ManifestFile& file) {
  auto digest = sha256_file(local);
  if (!digest)
    return std::unexpected(base::IoError::custom(
        digest.error().kind, "hashing " + detail::path_text(local) + ": " + base::to_string(digest.error())));
  return *digest != file.hash;
}

}  // namespace

std::expected<std::vector<DiffEntry>, base::IoError> diff_manifest(std::span<const ManifestFile> files,
                                                                  std::string_view install_root) {
  std::vector<DiffEntry> plan;
  for (const ManifestFile& file : files) {
    if (file.deprecated) continue;
    auto local = local_path(install_root, file.path);
    if (!local) return std::unexpected(local.error());
    bool download = !detail::is_present(*local);
    if (!download && !file.ignore_hash) {
      auto changed = differs(*local, file);
      if (!changed) return std::unexpected(changed.error());
      download = *changed;
    }
    if (download) plan.push_back({DiffEntry::Download{file.path, file.hash, file.size, file.ignore_hash}});
  }
  for (const ManifestFile& file : files) {
    if (!file.deprecated) continue;
    auto local = local_path(install_root, file.path);
    if (!local) return std::unexpected(local.error());
    if (detail::is_present(*local)) plan.push_back({DiffEntry::Delete{file.path}});
  }
  return plan;
}

}  // namespace patcher

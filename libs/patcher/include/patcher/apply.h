#pragma once
// The per-file install steps: put one downloaded file in place, or delete one deprecated file.
// Both run on the caller's thread (a download hashes on a helper thread of its own), block on the
// network and the disk, report through `on_progress` synchronously on the caller's thread, and end
// at the first failure (no report follows it).

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "http/http.h"
#include "patcher/diff_manifest.h"
#include "patcher/manifest.h"
#include "patcher/patch_error.h"
#include "patcher/progress.h"

namespace patcher {

// `base_url` without its trailing '/'s, one '/', then `path` without its leading '/'s. Nothing
// else changes; the client percent-encodes what may not stand in an address when it sends it.
[[nodiscard]] std::string download_url(std::string_view base_url, std::string_view path);

// The name the temporary files beside `local` start with: stem + '.' + extension + ".tmp", so
// Game.exe gives Game.exe.tmp and README gives README..tmp. Each download's file adds '.' and 16
// random hex digits to it ("Game.exe.tmp.3f0c…"), so that two installs never share one.
[[nodiscard]] std::filesystem::path temp_path(const std::filesystem::path& local);

// Deletes what installs of the files of `manifests` under `install_root` that ended without
// cleaning up (killed, or closed at once) left beside each of them: its temporary files
// ("{temp_path}.{16 hex digits}", plain files only), and nothing else. Whatever stands at the plain
// `temp_path` stays (other programs use such names, and a manifest may name one): an earlier
// version's file there goes when `apply_download` downloads its file. Each folder is read once,
// whatever the number of channels; links to folders on the way are followed as the install steps
// follow them, links at these names are never followed. Best effort: what cannot be deleted
// stays. Call it only while holding the install folder's lock: a live install's files look the
// same.
void remove_stale_temporaries(std::span<const Manifest> manifests, std::string_view install_root);

// Downloads `entry` to a temporary file of its own in 64 KiB pieces (one `Download` report each),
// verifies its digest unless `ignore_hash`, and renames it over the target, creating missing
// folders first. Reports DownloadStart, Download..., Verify. The target is never touched before the
// file is complete and verified; the temporary file is deleted on every failure (its name is never
// used again). Nothing is written through a link: the temporary file is made new and exclusive
// (`base::TempFile`; a leftover at the plain `temp_path` is deleted first), and the read-only
// attribute is cleared on, and the rename replaces, the target's own directory entry.
// Links to folders on the way are followed. The digest is computed on a thread of its own while
// the body keeps arriving; the reports still come on the caller's thread, in order.
[[nodiscard]] std::expected<void, PatchError> apply_download(std::string_view base_url,
                                                             const DiffEntry::Download& entry,
                                                             std::string_view install_root, std::string_view channel,
                                                             const ProgressCallback& on_progress,
                                                             const http::Options& options = {});

// Deletes the file of `entry` where present (read-only ones too; a folder fails) and reports
// Delete, also when it was absent.
[[nodiscard]] std::expected<void, PatchError> apply_delete(const DiffEntry::Delete& entry,
                                                           std::string_view install_root, std::string_view channel,
                                                           const ProgressCallback& on_progress);

}  // namespace patcher

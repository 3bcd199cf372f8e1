#include "launcher_core/install.h"

#include <algorithm>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

#include "base/file_lock.h"
#include "base/path_text.h"
#include "folder_lock.h"
#include "patcher/apply.h"
#include "patcher/diff_manifest.h"
#include "patcher/fetch.h"

namespace launcher_core {
namespace {

struct Planned {
  std::size_t channel;  // index into the manifests
  patcher::DiffEntry entry;
};

LauncherError patch_error(patcher::PatchError error) {
  return LauncherError{LauncherError::Patch{std::move(error)}};
}

// The install folder's lock across processes, taken only in a folder that exists (none is made
// for it). Another launcher's, held on while that one is ending, is waited for within
// `base::FileLock::ending_holder_patience`; still held then, the folder is busy. Where the lock
// cannot be had here (the folder missing or a file, read-only or not ours to write, a file system
// without locks): none, and the install goes on without it.
std::expected<std::optional<base::FileLock>, LauncherError> lock_folder(std::string_view install_root) {
  const auto path = base::path_from_text(install_root) / base::path_from_text(detail::install_lock_name);
  auto lock = base::FileLock::lock_within(path, base::FileLock::ending_holder_patience,
                                          base::FileLock::OnRelease::RemoveFile);
  if (!lock) return std::nullopt;
  if (!*lock) return std::unexpected(LauncherError{LauncherError::FolderBusy{std::string(install_root)}});
  return std::move(*lock);
}

std::expected<std::vector<Planned>, LauncherError> plan_changes(
    const std::vector<patcher::Manifest>& manifests, std::string_view install_root) {
  std::vector<Planned> plan;
  std::set<std::string, std::less<>> deletions;
  for (std::size_t channel = 0; channel < manifests.size(); ++channel) {
    auto diff = patcher::diff_manifest(manifests[channel].files, install_root);
    if (!diff) return std::unexpected(LauncherError{LauncherError::Io{std::move(diff.error())}});
    for (auto& entry : *diff) {
      auto* deletion = std::get_if<patcher::DiffEntry::Delete>(&entry.change);
      if (deletion && !deletions.insert(deletion->path).second) continue;
      plan.push_back({channel, std::move(entry)});
    }
  }
  return plan;
}

std::expected<void, patcher::PatchError> apply_run(std::span<const Planned> run,
                                                   const patcher::Manifest& manifest,
                                                   std::string_view install_root,
                                                   const patcher::ProgressCallback& on_progress,
                                                   const http::Options& options) {
  auto report = [&](patcher::PatchEvent event) { on_progress({manifest.channel, std::move(event)}); };
  std::uint64_t to_delete = 0;
  for (const auto& planned : run)
    to_delete += std::holds_alternative<patcher::DiffEntry::Delete>(planned.entry.change);
  report({patcher::PatchEvent::Diff{run.size() - to_delete, to_delete}});
  for (const auto& planned : run) {
    auto applied = std::visit(
        [&](const auto& change) -> std::expected<void, patcher::PatchError> {
          if constexpr (std::is_same_v<std::decay_t<decltype(change)>, patcher::DiffEntry::Download>)
            return patcher::apply_download(manifest.base_url, change, install_root, manifest.channel,
                                           on_progress, options);
          else
            return patcher::apply_delete(change, install_root, manifest.channel, on_progress);
        },
        planned.entry.change);
    if (!applied) return applied;
  }
  report({patcher::PatchEvent::Done{}});
  return {};
}

}  // namespace

std::expected<void, LauncherError> install_patches(std::span<const std::string> channel_urls,
                                                   std::string_view install_root,
                                                   const patcher::ProgressCallback& on_progress,
                                                   const http::Options& options) {
  detail::FolderLock folder(base::path_from_text(install_root));

  std::vector<patcher::Manifest> manifests;
  manifests.reserve(channel_urls.size());
  for (const auto& url : channel_urls) {
    auto manifest = patcher::fetch_manifest(url, options);
    if (!manifest) return std::unexpected(patch_error(std::move(manifest.error())));
    manifests.push_back(std::move(*manifest));
  }
  if (manifests.empty()) return {};

  // Held to the end, so what an install killed or closed mid-way left can be told from a live
  // install's files, and removed before anything is compared or written. Without it that sweep is
  // left out: a live install's files look the same.
  auto held = lock_folder(install_root);
  if (!held) return std::unexpected(held.error());
  if (*held) patcher::remove_stale_temporaries(manifests, install_root);

  auto plan = plan_changes(manifests, install_root);
  if (!plan) return std::unexpected(plan.error());

  for (auto begin = plan->begin(); begin != plan->end();) {
    auto end =
        std::find_if(begin, plan->end(), [&](const Planned& p) { return p.channel != begin->channel; });
    auto applied = apply_run({begin, end}, manifests[begin->channel], install_root, on_progress, options);
    if (!applied) return std::unexpected(patch_error(std::move(applied.error())));
    begin = end;
  }
  return {};
}

}  // namespace launcher_core

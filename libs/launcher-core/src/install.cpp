#include "launcher_core/install.h"

#include <algorithm>
#include <expected>
#include <set>
#include <type_traits>
#include <vector>

#include "base/file_lock.h"
#include "base/fs.h"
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

// The install folder's lock across processes, or why it cannot be had here (the folder missing or
// a file, read-only or not ours to write, a file system without locks): the install then goes on
// without it. Another launcher's, held on while that one is ending, is waited for within
// `base::FileLock::ending_holder_patience`; still held then, the folder is busy.
using Lock = std::expected<base::FileLock, base::IoError>;

std::expected<Lock, LauncherError> lock_folder(std::string_view install_root) {
  const auto path = base::path_from_text(install_root) / base::path_from_text(detail::install_lock_name);
  auto lock = base::FileLock::lock_within(path, base::FileLock::ending_holder_patience,
                                          base::FileLock::OnRelease::RemoveFile);
  if (!lock) return Lock(std::unexpect, std::move(lock.error()));
  if (!*lock) return std::unexpected(LauncherError{LauncherError::FolderBusy{std::string(install_root)}});
  return Lock(std::move(**lock));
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

// Holding the lock, what installs killed or closed mid-way left goes before the folder is
// compared. Without it that sweep is left out: a live install's files look the same.
std::expected<std::vector<Planned>, LauncherError> sweep_and_plan(
    const Lock& held, const std::vector<patcher::Manifest>& manifests, std::string_view install_root) {
  if (held) patcher::remove_stale_temporaries(manifests, install_root);
  return plan_changes(manifests, install_root);
}

bool has_download(std::span<const Planned> plan) {
  return std::ranges::any_of(plan, [](const Planned& p) {
    return std::holds_alternative<patcher::DiffEntry::Download>(p.entry.change);
  });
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

  // Held to the end, so that what an install killed or closed mid-way left can be told from a live
  // install's files.
  auto held = lock_folder(install_root);
  if (!held) return std::unexpected(held.error());
  auto plan = sweep_and_plan(*held, manifests, install_root);
  if (!plan) return std::unexpected(plan.error());

  // A missing folder is made here rather than by the first download, so that it is locked from its
  // first write, and compared again: another launcher may have made and filled it meanwhile. One
  // that cannot be made is left to the first download, which fails with its own error.
  const bool missing = !*held && held->error().kind == base::ErrorKind::NotFound;
  if (missing && has_download(*plan) && base::create_dir_all(base::path_from_text(install_root))) {
    held = lock_folder(install_root);
    if (!held) return std::unexpected(held.error());
    plan = sweep_and_plan(*held, manifests, install_root);
    if (!plan) return std::unexpected(plan.error());
  }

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

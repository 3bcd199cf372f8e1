#pragma once
// The install pipeline: brings one installation up to date with the manifests of all channels.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "http/http.h"
#include "launcher_core/error.h"
#include "patcher/progress.h"

namespace launcher_core {

// Fetches every manifest (the first failure is `Patch`, nothing touched), compares each with
// `install_root` (a failure is `Io`, nothing reported), then merges the plans in channel order,
// dropping a deletion of a path (same text byte for byte) that is already planned. Each channel
// with changes gets one run of reports: `Diff` with the run's counts, the per-file steps' reports,
// `Done`; every report carries the channel name its manifest declares. The first failed step ends
// the install as `Patch`; what was changed stays. An empty plan succeeds without a report.
//
// Blocks the calling thread and calls `on_progress` on it. Installs into one folder (same
// absolute, normalised path) run one after another in this process: a second call waits for the
// first to finish and then compares the folder afresh. Across processes, once the manifests are
// fetched, an install holds a lock file in the folder until it ends, and then removes it. A
// missing folder that is to get a file is made first (parents too), as the first download would,
// so that it is locked from its first write, and is compared again once locked; with nothing to
// download, none is made. An install that finds the lock held by another process waits for it
// within `base::FileLock::ending_holder_patience` (a launcher that is ending lets go within that),
// and then fails with `FolderBusy`, nothing reported or touched. Holding it, an install first
// removes what earlier ones that were killed or closed mid-way left beside the manifests' files
// (`patcher::remove_stale_temporaries`). Where the lock cannot be had (the folder missing and not
// to be made, or not a folder, read-only or not this user's to write, a file system without
// locks), the install goes on without it and without that removal, its outcome and reports those
// of its steps alone, and leaves no lock file.
[[nodiscard]] std::expected<void, LauncherError> install_patches(std::span<const std::string> channel_urls,
                                                                 std::string_view install_root,
                                                                 const patcher::ProgressCallback& on_progress,
                                                                 const http::Options& options = {});

}  // namespace launcher_core

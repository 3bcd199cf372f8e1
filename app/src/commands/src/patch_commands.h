#pragma once
// The patch check and the patch install with its progress channel.

#include <expected>
#include <string>
#include <vector>

#include "desktop/channel.h"
#include "desktop/invocation.h"
#include "launcher_core/error.h"
#include "patcher/progress.h"

namespace app {

// Whether any channel's manifest plans a change under `install_root`: fetches and compares the
// channels in order and stops at the first with a change. Blocks the calling thread.
[[nodiscard]] std::expected<bool, launcher_core::LauncherError> needs_patch(
    const std::vector<std::string>& channel_urls, const std::string& install_root);

// The page's message for one report: a compact object with `channel`, `phase`, `file`,
// `bytes_done`, `bytes_total`, `to_download`, `to_delete` and `percent` (a fraction).
[[nodiscard]] std::string progress_message(const patcher::PatchProgress& progress);

// Runs the install, sending every report on `channel`; the channel is released when the install
// has returned, so its end notice follows the last message.
[[nodiscard]] std::expected<void, launcher_core::LauncherError> run_patch_worker(
    std::vector<std::string> channel_urls, std::string install_root, desktop::Channel channel);

// Moves `call` into a task of its runtime, which reads `channelUrls`, `installRoot` and `onEvent`,
// runs `run_patch_worker` on the blocking pool and replies when it has ended.
void patch_install(desktop::Invocation& call);

}  // namespace app

/*
 * Serves the patch check and the patch install. needs_patch fetches each channel's manifest and
 * compares it with the install root. patch_install moves the call into a task on its runtime. The
 * task reads the arguments and runs run_patch_worker on the blocking pool, which sends each
 * progress event as a JSON message built from per-event MessageFields. The call then moves into
 * the completion handler, which alone replies.
 */
#include "patch_commands.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "args.h"
#include "json/write.h"
#include "launcher_core/install.h"
#include "patcher/diff_manifest.h"
#include "patcher/fetch.h"
#include "reply.h"

namespace app {
namespace {

using launcher_core::LauncherError;
using patcher::PatchEvent;

// The message's values after `channel`, by event.
struct MessageFields {
  std::string_view phase;
  // Points into the event being formatted, so fields must not outlive it. A null value is written
  // as JSON null.
  const std::string* file = nullptr;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  std::uint64_t to_download = 0;
  std::uint64_t to_delete = 0;
  double percent = 0.0;
};

MessageFields fields_of(const PatchEvent::Diff& e) {
  return {.phase = "diff", .to_download = e.to_download, .to_delete = e.to_delete};
}
MessageFields fields_of(const PatchEvent::DownloadStart& e) {
  return {.phase = "download", .file = &e.file, .bytes_total = e.bytes_total};
}
MessageFields fields_of(const PatchEvent::Download& e) {
  // A zero total gives 0.0 instead of dividing by zero. Example: 512 of 2048 bytes gives 0.25.
  double percent = e.bytes_total == 0 ? 0.0
                                      : static_cast<double>(e.bytes_done) / static_cast<double>(e.bytes_total);
  return {.phase = "download",
          .file = &e.file,
          .bytes_done = e.bytes_done,
          .bytes_total = e.bytes_total,
          .percent = percent};
}
MessageFields fields_of(const PatchEvent::Verify& e) { return {.phase = "verify", .file = &e.file}; }
MessageFields fields_of(const PatchEvent::Delete& e) { return {.phase = "delete", .file = &e.file}; }
// The done event sends percent 1.0 with every count left at zero.
MessageFields fields_of(const PatchEvent::Done&) { return {.phase = "done", .percent = 1.0}; }

void start_install(desktop::Invocation& call) {
  // The arguments are read inside the runtime task. The first failure rejects the call, and
  // nothing is spawned.
  auto values = args::read_all(call, args::Texts{"channelUrls"}, args::Text{"installRoot"},
                               args::ChannelArg{"onEvent"});
  if (!values) return std::move(call).reject(values.error());
  auto& [urls, root, channel] = *values;
  desktop::TaskRuntime& runtime = call.runtime();
  // The first lambda runs on the blocking pool and owns moved copies of the arguments. The second
  // receives either the worker's result or a TaskError.
  runtime.spawn_blocking(
      [urls = std::move(urls), root = std::move(root), channel = std::move(channel)]() mutable {
        return run_patch_worker(std::move(urls), std::move(root), std::move(channel));
      },
      [call = std::move(call)](
          std::expected<std::expected<void, LauncherError>, desktop::TaskError> ended) mutable {
        // A task failure is rejected with its text. Otherwise reply answers with the install's own
        // success or LauncherError.
        if (!ended) return std::move(call).reject(desktop::to_string(ended.error()));
        reply(call, *ended);
      });
}

}  // namespace

std::expected<bool, LauncherError> needs_patch(const std::vector<std::string>& channel_urls,
                                               const std::string& install_root) {
  for (const std::string& url : channel_urls) {
    auto manifest = patcher::fetch_manifest(url);
    // A failed fetch ends the check with an error, and later channels are not tried.
    if (!manifest) return std::unexpected(LauncherError{LauncherError::Patch{std::move(manifest.error())}});
    auto plan = patcher::diff_manifest(manifest->files, install_root);
    if (!plan) return std::unexpected(LauncherError{LauncherError::Io{std::move(plan.error())}});
    // Returns true at the first channel with a non-empty plan. It returns false only when no
    // channel plans anything, which includes an empty list.
    if (!plan->empty()) return true;
  }
  return false;
}

std::string progress_message(const patcher::PatchProgress& progress) {
  MessageFields fields = std::visit([](const auto& event) { return fields_of(event); }, progress.event.value);
  json::Writer w;
  // All eight keys are written in a fixed order for every event, with zero or null where an event
  // has no value.
  w.begin_object().key("channel").value(progress.channel);
  w.key("phase").value(fields.phase).key("file");
  if (fields.file != nullptr) {
    w.value(*fields.file);
  } else {
    w.null();
  }
  w.key("bytes_done").value(fields.bytes_done).key("bytes_total").value(fields.bytes_total);
  w.key("to_download").value(fields.to_download).key("to_delete").value(fields.to_delete);
  w.key("percent").value(fields.percent).end_object();
  return std::move(w).take();
}

std::expected<void, LauncherError> run_patch_worker(std::vector<std::string> channel_urls,
                                                    std::string install_root, desktop::Channel channel) {
  // A failed send (the page has gone) is the channel's concern; the install goes on.
  return launcher_core::install_patches(
      channel_urls, install_root,
      [&channel](patcher::PatchProgress progress) { channel.send(progress_message(progress)); });
}

void patch_install(desktop::Invocation& call) {
  desktop::TaskRuntime& runtime = call.runtime();
  // After the move, the caller's `call` is moved-from, and the task owns the reply from then on.
  runtime.spawn([call = std::move(call)]() mutable { start_install(call); });
}

}  // namespace app

#include "patcher/diff_manifest.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "base/path_text.h"
#include "file_ops.h"
#include "patcher/sha256.h"

namespace patcher {
namespace {

constexpr std::size_t no_entry = std::numeric_limits<std::size_t>::max();

// A present file of the first pass whose digest decides whether it is downloaded.
struct HashJob {
  std::size_t entry;  // index in the manifest
  std::filesystem::path local;
  std::optional<std::expected<bool, base::IoError>> differs;  // unset: abandoned
};

// Whether a present, hashed file differs from its entry; a failed digest fails the comparison.
std::expected<bool, base::IoError> differs(const std::filesystem::path& local, const ManifestFile& file) {
  auto digest = sha256_file(local);
  if (!digest)
    return std::unexpected(base::IoError::custom(
        digest.error().kind, "hashing " + base::path_text(local) + ": " + base::to_string(digest.error())));
  return *digest != file.hash;
}

// Hashes the jobs on `threads` threads (the caller's among them), each taking the next job in
// manifest order. Once a job fails, the jobs after it are abandoned: only an earlier failure could
// still be the one reported, and those are all taken already.
void hash_all(std::vector<HashJob>& jobs, std::span<const ManifestFile> files, std::size_t threads) {
  std::atomic<std::size_t> next = 0;
  std::atomic<std::size_t> first_failure = no_entry;
  auto work = [&] {
    for (;;) {
      std::size_t i = next.fetch_add(1);
      if (i >= jobs.size() || i > first_failure.load()) return;
      HashJob& job = jobs[i];
      job.differs = differs(job.local, files[job.entry]);
      if (!*job.differs) {
        std::size_t seen = first_failure.load();
        while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < std::min(threads, jobs.size()); ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads there are, the caller's included, do the work
    }
  }
  work();
}

}  // namespace

std::size_t hash_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

std::expected<std::vector<DiffEntry>, base::IoError> diff_manifest(std::span<const ManifestFile> files,
                                                                  std::string_view install_root,
                                                                  std::size_t threads) {
  // First pass, in manifest order: the entries to download outright, and the files to hash. A
  // rejected path ends the pass there, but a digest failing before it is reported first.
  std::vector<bool> download(files.size(), false);
  std::vector<HashJob> jobs;
  std::optional<base::IoError> rejected;
  for (std::size_t i = 0; i < files.size() && !rejected; ++i) {
    const ManifestFile& file = files[i];
    if (file.deprecated) continue;
    auto local = local_path(install_root, file.path);
    if (!local) {
      rejected = local.error();
    } else if (!detail::is_present(*local)) {
      download[i] = true;
    } else if (!file.ignore_hash) {
      jobs.push_back({i, *std::move(local), std::nullopt});
    }
  }
  hash_all(jobs, files, std::max<std::size_t>(threads, 1));
  for (const HashJob& job : jobs) {
    if (!job.differs) break;  // abandoned after an earlier failure
    if (!*job.differs) return std::unexpected(job.differs->error());
    download[job.entry] = **job.differs;
  }
  if (rejected) return std::unexpected(*std::move(rejected));

  std::vector<DiffEntry> plan;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ManifestFile& file = files[i];
    if (download[i]) plan.push_back({DiffEntry::Download{file.path, file.hash, file.size, file.ignore_hash}});
  }
  // Second pass: the deprecated files that are present.
  for (const ManifestFile& file : files) {
    if (!file.deprecated) continue;
    auto local = local_path(install_root, file.path);
    if (!local) return std::unexpected(local.error());
    if (detail::is_present(*local)) plan.push_back({DiffEntry::Delete{file.path}});
  }
  return plan;
}

}  // namespace patcher

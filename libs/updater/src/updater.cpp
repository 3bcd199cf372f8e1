#include "updater/updater.h"

#include <cctype>
#include <memory>

#include "base/file_lock.h"
#include "base/temp_file.h"

#include "json/error.h"
#include "update_error.h"
#include "updater/minisign.h"
#include "updater/version.h"

namespace updater {
namespace {

using Kind = UpdateError::Kind;

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}

// The last path segment of `url`: the artefact's file name, as the trusted comment names it.
std::string_view file_name_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  return url.substr(url.rfind('/') + 1);
}

bool has_word(std::string_view text, std::string_view word) {
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

std::expected<std::string, UpdateError> fetch_text(const std::string& url, const http::Options& options) {
  auto response = http::get(url, options);
  if (!response) return std::unexpected(detail::http_error(response.error()));
  auto text = http::read_to_string(*response);
  if (!text) {
    return std::unexpected(detail::error(
        Kind::Http, "update request failed: " + response->url() + ": " + base::to_string(text.error())));
  }
  return std::move(*text);
}

}  // namespace

Updater::Updater(Settings settings) : settings_(std::move(settings)) {
  // A release fetched from an https address travels only over https, redirects included.
  if (is_https(settings_.endpoint)) settings_.http.https_only = true;
}

std::expected<std::optional<Update>, UpdateError> Updater::check() {
  // No key, no update: a build without one never fetches, let alone installs.
  if (auto key = read_public_key_setting(settings_.public_key); !key) return std::unexpected(key.error());
  remove_leftovers();
  auto current = parse_version(settings_.current_version);
  if (!current) {
    return std::unexpected(detail::error(Kind::BadVersion, "invalid version `" + settings_.current_version +
                                                               "` of this build: " + current.error()));
  }
  auto text = fetch_text(settings_.endpoint, settings_.http);
  if (!text) return std::unexpected(text.error());
  auto metadata = read_metadata(*text);
  if (!metadata) {
    return std::unexpected(
        detail::error(Kind::Metadata, "update metadata json error: " + json::to_string(metadata.error())));
  }
  auto offered = parse_version(metadata->version);
  if (!offered) {
    return std::unexpected(detail::error(Kind::BadVersion, "invalid version `" + metadata->version +
                                                               "` in update metadata: " + offered.error()));
  }
  if (*offered <= *current) return std::nullopt;
  auto artifact = artifact_for(*metadata, settings_.platform);
  if (!artifact) return std::nullopt;

  std::scoped_lock lock(mutex_);
  const std::uint32_t rid = next_rid_++;
  pending_[rid] = Pending{metadata->version, std::move(*artifact), nullptr};
  return Update{rid, metadata->version, metadata->date, metadata->notes};
}

std::expected<Updater::Pending, UpdateError> Updater::pending(std::uint32_t rid) const {
  std::scoped_lock lock(mutex_);
  auto found = pending_.find(rid);
  if (found == pending_.end()) {
    return std::unexpected(
        detail::error(Kind::UnknownUpdate, "no update with handle " + std::to_string(rid)));
  }
  // Without its file: `pending_` alone keeps downloads, so that the lock can be let go with the last.
  return Pending{found->second.version, found->second.artifact, nullptr};
}

// Only another launcher's lock changes what a download or install does: one that cannot be had
// here (a folder this user cannot write, a file system without locks) is gone without, and then
// the download's own file meets whatever stands in its way.
std::expected<void, UpdateError> Updater::hold_lock(std::chrono::milliseconds patience) {
  if (lock_) return {};
  const auto lock_path = install_lock_path(settings_.target);
  auto lock = base::FileLock::lock_within(lock_path, patience, base::FileLock::OnRelease::RemoveFile);
  if (!lock) return {};
  if (!*lock) {
    return std::unexpected(detail::error(Kind::Busy, "another launcher is installing an update of " +
                                                         detail::path_text(settings_.target) + "; try again later"));
  }
  lock_ = std::move(*lock);
  // Only the lock's holder keeps download files here, and this one has none yet: what is here was
  // left by launchers that were killed or closed at once.
  base::TempFile::remove_stale(download_prefix(settings_.target), download_suffix());
  return {};
}

// What launchers killed or closed mid-download left goes at a check too, not only at the next
// download, which may never come. A lock held elsewhere, or a download of ours under way, leaves
// the files to their holder; a check does not wait for it.
void Updater::remove_leftovers() {
  std::unique_lock work(work_, std::try_to_lock);
  if (!work || lock_) return;
  if (hold_lock(std::chrono::milliseconds(0))) release_lock_when_done();
}

void Updater::release_lock_when_done() {
  std::scoped_lock hold(mutex_);
  for (const auto& [rid, update] : pending_) {
    if (update.downloaded) return;
  }
  lock_.reset();
}

std::expected<void, UpdateError> Updater::verify(const Pending& update, base::File& file,
                                                 const std::filesystem::path& path) const {
  auto key = read_public_key_setting(settings_.public_key);
  if (!key) return std::unexpected(key.error());
  auto signature = read_signature(update.artifact.signature);
  if (!signature) return std::unexpected(signature.error());
  if (auto verified = verify_file(*key, *signature, file, path); !verified) return verified;
  // The signed comment binds the file to its version, platform and name, so a document that offers
  // an older signed file as a newer version, another platform's file or another artefact is refused.
  const std::string words[] = {"version:" + update.version, "platform:" + settings_.platform,
                               "file:" + std::string(file_name_of(update.artifact.url))};
  for (const auto& word : words) {
    if (!has_word(signature->trusted_comment, word)) {
      return std::unexpected(detail::error(Kind::Unverified, "the update signature's trusted comment does not name " +
                                                                 words[0] + " " + words[1] + " " + words[2]));
    }
  }
  return {};
}

std::expected<void, UpdateError> Updater::fetch(std::uint32_t rid, const Pending& update,
                                                const DownloadCallback& on_event) {
  if (settings_.http.https_only && !is_https(update.artifact.url)) {
    return std::unexpected(detail::error(Kind::Insecure, "the update at " + update.artifact.url +
                                                             " is not served over https, as its metadata is"));
  }
  if (auto held = hold_lock(settings_.lock_patience); !held) return held;
  // A file of our own, made new: nothing at a guessed name is written through.
  const auto prefix = download_prefix(settings_.target);
  auto temp = base::TempFile::create(prefix, download_suffix());
  if (!temp) return std::unexpected(detail::io_error(prefix, temp.error()));
  if (auto fetched = updater::download(update.artifact.url, temp->file(), temp->path(), settings_.download_limit,
                                       settings_.http, on_event);
      !fetched)
    return fetched;
  if (auto verified = verify(update, temp->file(), temp->path()); !verified) return verified;
  std::scoped_lock lock(mutex_);
  if (auto found = pending_.find(rid); found != pending_.end())
    found->second.downloaded = std::make_shared<base::TempFile>(std::move(*temp));
  return {};
}

// Under the lock beside the target, held since the download: one install beside an executable at
// a time, across processes too.
std::expected<Installed, UpdateError> Updater::put_in_place(std::uint32_t rid, const Pending& update) {
  std::shared_ptr<base::TempFile> downloaded;
  {
    std::scoped_lock hold(mutex_);
    if (auto found = pending_.find(rid); found != pending_.end()) downloaded = found->second.downloaded;
  }
  if (!downloaded) {
    return std::unexpected(detail::error(
        Kind::UnknownUpdate, "the update with handle " + std::to_string(rid) + " is not downloaded"));
  }
  // Checked again, over the file that is then installed: it waited beside the executable since
  // its download.
  auto installed = install_file(*downloaded, settings_.target,
                                [&](base::File& file, const std::filesystem::path& path) {
                                  return verify(update, file, path);
                                });
  std::scoped_lock hold(mutex_);
  if (installed) {
    pending_.erase(rid);
  } else if (auto found = pending_.find(rid); found != pending_.end()) {
    found->second.downloaded.reset();  // a file that failed is deleted and never installed
  }
  return installed;
}

std::expected<void, UpdateError> Updater::download(std::uint32_t rid, const DownloadCallback& on_event) {
  std::scoped_lock work(work_);
  auto update = pending(rid);
  if (!update) return std::unexpected(update.error());
  auto fetched = fetch(rid, *update, on_event);
  release_lock_when_done();
  return fetched;
}

std::expected<Installed, UpdateError> Updater::install(std::uint32_t rid) {
  std::scoped_lock work(work_);
  auto update = pending(rid);
  if (!update) return std::unexpected(update.error());
  auto installed = put_in_place(rid, *update);
  release_lock_when_done();
  return installed;
}

std::expected<Installed, UpdateError> Updater::download_and_install(std::uint32_t rid,
                                                                    const DownloadCallback& on_event) {
  std::scoped_lock work(work_);
  auto update = pending(rid);
  if (!update) return std::unexpected(update.error());
  auto fetched = fetch(rid, *update, on_event);
  auto installed = fetched ? put_in_place(rid, *update) : std::unexpected(fetched.error());
  release_lock_when_done();
  return installed;
}

}  // namespace updater

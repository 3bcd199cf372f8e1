#include "updater/updater.h"

#include <system_error>

#include "json/error.h"
#include "update_error.h"
#include "updater/minisign.h"
#include "updater/version.h"

namespace updater {
namespace {

using Kind = UpdateError::Kind;

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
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

Updater::Updater(Settings settings) : settings_(std::move(settings)) {}

std::expected<std::optional<Update>, UpdateError> Updater::check() {
  // No key, no update: a build without one never fetches, let alone installs.
  if (auto key = read_public_key_setting(settings_.public_key); !key) return std::unexpected(key.error());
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
  pending_[rid] = Pending{metadata->version, std::move(*artifact)};
  return Update{rid, metadata->version, metadata->date, metadata->notes};
}

std::expected<Updater::Pending, UpdateError> Updater::pending(std::uint32_t rid) const {
  std::scoped_lock lock(mutex_);
  auto found = pending_.find(rid);
  if (found == pending_.end()) {
    return std::unexpected(
        detail::error(Kind::UnknownUpdate, "no update with handle " + std::to_string(rid)));
  }
  return found->second;
}

std::expected<void, UpdateError> Updater::verify(const Pending& update,
                                                 const std::filesystem::path& file) const {
  auto key = read_public_key_setting(settings_.public_key);
  if (!key) return std::unexpected(key.error());
  auto signature = read_signature(update.artifact.signature);
  if (!signature) return std::unexpected(signature.error());
  if (auto verified = verify_file(*key, *signature, file); !verified) return verified;
  // The signed comment binds the file to its version and platform, so a document that offers an
  // older signed file as a newer version, or another platform's file, is refused.
  const std::string version_word = "version:" + update.version;
  const std::string platform_word = "platform:" + settings_.platform;
  if (!has_word(signature->trusted_comment, version_word) ||
      !has_word(signature->trusted_comment, platform_word)) {
    return std::unexpected(detail::error(
        Kind::Unverified,
        "the update signature's trusted comment does not name " + version_word + " " + platform_word));
  }
  return {};
}

std::expected<void, UpdateError> Updater::fetch(std::uint32_t rid, const Pending& update,
                                                const DownloadCallback& on_event) {
  const auto temp = download_path(settings_.target);
  auto fetched =
      updater::download(update.artifact.url, temp, settings_.download_limit, settings_.http, on_event);
  if (!fetched) return fetched;
  if (auto verified = verify(update, temp); !verified) {
    remove_quietly(temp);
    return verified;
  }
  std::scoped_lock lock(mutex_);
  if (auto found = pending_.find(rid); found != pending_.end()) found->second.downloaded = true;
  return {};
}

std::expected<Installed, UpdateError> Updater::put_in_place(std::uint32_t rid, const Pending& update) {
  const auto temp = download_path(settings_.target);
  // Checked again: the file waited beside the executable since its download.
  if (auto verified = verify(update, temp); !verified) {
    remove_quietly(temp);
    return std::unexpected(verified.error());
  }
  auto installed = install_file(temp, settings_.target);
  if (!installed) {
    remove_quietly(temp);
    return installed;
  }
  std::scoped_lock lock(mutex_);
  pending_.erase(rid);
  return installed;
}

std::expected<void, UpdateError> Updater::download(std::uint32_t rid, const DownloadCallback& on_event) {
  std::scoped_lock work(work_);
  auto update = pending(rid);
  if (!update) return std::unexpected(update.error());
  return fetch(rid, *update, on_event);
}

std::expected<Installed, UpdateError> Updater::install(std::uint32_t rid) {
  std::scoped_lock work(work_);
  auto update = pending(rid);
  if (!update) return std::unexpected(update.error());
  if (!update->downloaded) {
    return std::unexpected(detail::error(
        Kind::UnknownUpdate, "the update with handle " + std::to_string(rid) + " is not downloaded"));
  }
  return put_in_place(rid, *update);
}

std::expected<Installed, UpdateError> Updater::download_and_install(std::uint32_t rid,
                                                                    const DownloadCallback& on_event) {
  std::scoped_lock work(work_);
  auto update = pending(rid);
  if (!update) return std::unexpected(update.error());
  if (auto fetched = fetch(rid, *update, on_event); !fetched) return std::unexpected(fetched.error());
  return put_in_place(rid, *update);
}

}  // namespace updater

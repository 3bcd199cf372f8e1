#pragma once
// The self-updater: checks the update metadata, keeps what it found under a numeric handle, and
// downloads, verifies and installs it. Nothing unsigned or not newer is installed, and a failed
// update leaves the installed launcher as it was.
//
// Threads: every member may be called from any thread. `check` runs freely; downloads and installs
// run one at a time (a second waits for the first).
//
// Files: from the start of a download for as long as it keeps a downloaded file beside the
// target (downloading, or downloaded and not installed), an `Updater` holds the lock file beside
// the target (`install_lock_path`, removed when released). Taking it, it deletes the download
// files it finds there (`download_prefix`, 16 hex digits, `download_suffix`): none is its own,
// and no live launcher can still be writing or holding them, as none holds the lock. Meanwhile a
// download or install of another launcher (another process, or another `Updater`) waits up to
// `Settings::lock_patience` for it, then fails with Busy. Where the lock cannot be
// had at all (a folder this user cannot write, a file system without locks), downloads and
// installs go on without it and delete no other launcher's files.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/file_lock.h"
#include "base/temp_file.h"
#include "http/http.h"
#include "updater/download.h"
#include "updater/install.h"
#include "updater/metadata.h"
#include "updater/update_error.h"

namespace updater {

struct Settings {
  std::string endpoint;          // the update-metadata address
  std::string public_key;        // Base64 of the minisign public-key file; empty: not configured
  std::string current_version;   // the running launcher's version
  std::filesystem::path target;  // the running executable
  std::string platform = std::string(platform_key());
  std::uint64_t download_limit = default_download_limit;
  // How long a download or install waits for another launcher's lock before Busy.
  std::chrono::milliseconds lock_patience = base::FileLock::ending_holder_patience;
  http::Options http = {};
};

// What `check` found: a newer version for this platform.
struct Update {
  std::uint32_t rid = 0;  // the handle for download and install
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;  // release notes
};

class Updater {
 public:
  explicit Updater(Settings settings);

  // The newer update for this platform, or none (equal or older version, platform not listed).
  // Also deletes the download files killed launchers left, when no launcher holds the lock.
  [[nodiscard]] std::expected<std::optional<Update>, UpdateError> check();

  // Downloads the update into a file of its own beside the target and verifies it. The release's
  // address must be https when the metadata's is (redirects included). Fails with Busy while
  // another launcher holds the lock beside the target.
  [[nodiscard]] std::expected<void, UpdateError> download(std::uint32_t rid,
                                                          const DownloadCallback& on_event);
  // Installs the downloaded update, verifying it again first, over the file that is installed,
  // while holding the lock file beside the target: a second install meanwhile, from any process,
  // fails with Busy. A Windows installer started from its file keeps it after the lock is gone:
  // the next launcher's download removes it once it is no longer in use.
  [[nodiscard]] std::expected<Installed, UpdateError> install(std::uint32_t rid);
  [[nodiscard]] std::expected<Installed, UpdateError> download_and_install(std::uint32_t rid,
                                                                           const DownloadCallback& on_event);

  [[nodiscard]] const Settings& settings() const { return settings_; }

 private:
  struct Pending {
    std::string version;
    Artifact artifact;
    std::shared_ptr<base::TempFile> downloaded;  // verified, open; deleted with the last holder
  };
  [[nodiscard]] std::expected<Pending, UpdateError> pending(std::uint32_t rid) const;
  [[nodiscard]] std::expected<void, UpdateError> verify(const Pending& update, base::File& file,
                                                        const std::filesystem::path& path) const;
  [[nodiscard]] std::expected<void, UpdateError> fetch(std::uint32_t rid, const Pending& update,
                                                       const DownloadCallback& on_event);
  [[nodiscard]] std::expected<Installed, UpdateError> put_in_place(std::uint32_t rid, const Pending& update);
  [[nodiscard]] std::expected<void, UpdateError> hold_lock(std::chrono::milliseconds patience);
  void remove_leftovers();
  void release_lock_when_done();

  Settings settings_;
  std::mutex work_;  // one download or install at a time; guards lock_
  std::optional<base::FileLock> lock_;  // held while a file of ours lies beside the target
  mutable std::mutex mutex_;  // guards next_rid_ and pending_
  std::uint32_t next_rid_ = 1;
  std::map<std::uint32_t, Pending> pending_;  // after lock_: its files go before the lock
};

}  // namespace updater

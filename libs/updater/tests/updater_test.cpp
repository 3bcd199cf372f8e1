// The whole update road over loopback HTTPS with a test authority, keys made by minisign: check,
// download with events, verification, and the executable's replacement, or nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "base/file_lock.h"
#include "desktop/testing.h"
#include "http_testing/certificates.h"
#include "http_testing/raw_server.h"
#include "http_testing/server.h"
#include "json/value.h"
#include "json/write.h"
#include "support.h"
#include "test_support/read_only_mount.h"
#include "test_support/temp_dir.h"
#include "updater/service.h"
#include "updater/updater.h"

namespace {

using namespace updater;
using namespace updater::testing;
namespace fs = std::filesystem;

// Path of the update document on the TLS test server.
constexpr char metadata_path[] = "/launcher/latest.json";
// The trusted comment that reset signs the release with. The failure cases that change its
// version, platform or file name all get the names_wanted refusal.
constexpr char signed_for[] = "version:0.3.0 platform:linux-x86_64 file:vexmoor-launcher";
constexpr char names_wanted[] =
    "the update signature's trusted comment does not name version:0.3.0 platform:linux-x86_64 file:vexmoor-launcher";

// Builds the update document: version, notes, and a platforms object with a single entry for
// `platform` holding url and signature. It has no date, which is why check reports "date":null.
std::string metadata(std::string_view version, const std::string& url, const std::string& signature,
                     std::string_view platform = "linux-x86_64") {
  json::Writer w;
  w.begin_object().key("version").value(version).key("notes").value("Arreglos varios");
  w.key("platforms").begin_object().key(platform).begin_object();
  w.key("url").value(url).key("signature").value(signature).end_object().end_object().end_object();
  return std::move(w).take();
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Before the server's threads, so that a folder made read-only later is so for them too.
    (void)test_support::ReadOnlyMount::prepare();
    // The test authority's certificates live in the temporary directory. Its CA is passed to every
    // Updater through settings.http.extra_ca_pem.
    auto certificates = http_testing::make_certificates(dir_.path());
    ASSERT_TRUE(certificates) << certificates.error();
    certificates_ = std::move(*certificates);
    auto server = http_testing::Server::start_tls(certificates_);
    ASSERT_TRUE(server) << server.error();
    // The server is kept in an optional because it can only be made here, once the certificates
    // exist.
    server_.emplace(std::move(*server));
    keys_ = make_keys(dir_.path(), "release");
    // 200000 bytes of the new release in a pattern that repeats every 251 bytes; this size is what
    // Started's contentLength and the summed Progress chunks must equal.
    for (int i = 0; i < 200000; ++i) new_exe_ += static_cast<char>(i * 7 % 251);
    reset();
  }

  // The installed executable, the release and the server's answers as at the start.
  void reset() {
    // Removing bin clears the downloads, lock files and links a previous case left. The release
    // folder is only written over.
    fs::remove_all(dir_.path() / "bin");
    fs::create_directories(dir_.path() / "bin");
    fs::create_directories(dir_.path() / "release");
    exe_ = dir_.path() / "bin" / "vexmoor-launcher";
    write_file(exe_, old_exe_);
    // Owner read, write and execute; the install test later checks that the replacement keeps the
    // owner's execute bit.
    fs::permissions(exe_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    artefact_ = dir_.path() / "release" / "vexmoor-launcher";
    write_file(artefact_, new_exe_);
    // Signing anew and re-serving both paths undoes whatever a previous case's arrange served at
    // them.
    signature_ = sign(keys_, artefact_, signed_for);
    serve("/files/vexmoor-launcher", new_exe_);
    serve(metadata_path, metadata("0.3.0", server_->url("/files/vexmoor-launcher"), signature_));
  }

  void serve(const std::string& path, std::string body, int status = 200) {
    // The body is moved into the handler once; each request gets a reply built from it.
    server_->handle(path, [body = std::move(body), status](const http_testing::Request&) {
      return http_testing::Reply(status, body);
    });
  }

  Settings settings() const {
    Settings settings;
    settings.endpoint = server_->url(metadata_path);
    settings.public_key = keys_.setting;
    settings.current_version = "0.2.25";
    settings.target = exe_;
    settings.platform = "linux-x86_64";
    settings.http.extra_ca_pem = certificates_.ca_pem;
    settings.lock_patience = std::chrono::milliseconds(200);  // no test waits the full moment for nothing
    return settings;
  }

  // What lies beside the executable besides it and the install lock file: downloads.
  std::vector<fs::path> downloads() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(exe_.parent_path())) {
      // The executable and its install lock file are skipped, so anything else found there counts
      // as a download.
      if (entry.path() != exe_ && entry.path() != install_lock_path(exe_)) found.push_back(entry.path());
    }
    return found;
  }

  // Nothing of a failed or refused update may stay: the executable as it was, no download beside it.
  void expect_untouched(const std::string& context) const {
    EXPECT_EQ(read_file(exe_), old_exe_) << context;
    EXPECT_EQ(downloads(), std::vector<fs::path>{}) << context;
  }

  test_support::TempDir dir_;
  http_testing::Certificates certificates_;
  std::optional<http_testing::Server> server_;
  KeyPair keys_;
  fs::path exe_, artefact_;
  const std::string old_exe_ = "#!/bin/sh\necho old launcher\n";
  std::string new_exe_;
  std::string signature_;
};

struct Page {
  std::shared_ptr<desktop::RecordingPage> page = std::make_shared<desktop::RecordingPage>();
  desktop::AppState state;
  desktop::TaskRuntime runtime{2};

  // Each call swaps in a fresh recording page, so the reply and the messages read afterwards
  // belong to this call alone.
  desktop::RecordingPage::Reply call(Updater& updater, std::string_view name, std::string_view args) {
    auto recording = std::make_shared<desktop::RecordingPage>();
    page = recording;
    auto call = desktop::make_invocation(std::string(name), json::parse(args).value(), page, state, runtime);
    // serve returns false for a name that is not one of its calls. The callback ends the launcher
    // after an install, which on Linux must never happen.
    EXPECT_TRUE(updater::serve(updater, name, call,
                               [] { ADD_FAILURE() << "the Linux install never ends the launcher"; }));
    auto reply = recording->wait_reply();
    EXPECT_TRUE(reply) << name;
    // If no reply came, an empty reply is returned so that the test goes on and its later
    // expectations fail.
    return reply.value_or(desktop::RecordingPage::Reply{});
  }
};

TEST_F(UpdaterTest, UpdateInstallsThroughThePageCallsWithEventsInOrder) {
  Updater updater(settings());
  Page page;
  auto checked = page.call(updater, "check", "{}");
  ASSERT_TRUE(checked.ok) << checked.json;
  // The first check hands out handle 1, which later calls use as rid.
  EXPECT_EQ(checked.json, R"({"version":"0.3.0","date":null,"body":"Arreglos varios","rid":1})");

  // "__CHANNEL__:7" names channel 7, which each Progress message must carry.
  auto installed = page.call(updater, "download_and_install", R"({"rid":1,"onEvent":"__CHANNEL__:7"})");
  ASSERT_TRUE(installed.ok) << installed.json;
  EXPECT_EQ(installed.json, "null");
  ASSERT_TRUE(page.page->wait_ends(1));

  auto messages = page.page->messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front().json, R"({"event":"Started","data":{"contentLength":200000}})");
  EXPECT_EQ(messages.back().json, R"({"event":"Finished"})");
  // The messages between Started and Finished must all be Progress, and their chunk lengths must
  // add up to the whole 200000 bytes.
  std::uint64_t sum = 0;
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i].channel, 7u);
    auto data = json::parse(messages[i].json).value();
    ASSERT_EQ(json::as_string(*data.find("event")).value(), "Progress") << messages[i].json;
    sum += json::as_u64(*data.find("data")->find("chunkLength")).value();
  }
  EXPECT_EQ(sum, new_exe_.size());

  EXPECT_EQ(read_file(exe_), new_exe_);
  EXPECT_EQ(downloads(), std::vector<fs::path>{});
  EXPECT_NE(fs::status(exe_).permissions() & fs::perms::owner_exec, fs::perms::none);
  // The handle is used up; a later check after the update finds the same document anew.
  EXPECT_EQ(page.call(updater, "install", R"({"rid":1})").json, R"("no update with handle 1")");
}

TEST_F(UpdaterTest, DownloadKeepsTheOldExecutableUntilInstall) {
  Updater updater(settings());
  Page page;
  ASSERT_TRUE(page.call(updater, "check", "{}").ok);
  // Installing a handle that was only checked is refused.
  EXPECT_EQ(page.call(updater, "install", R"({"rid":1})").json,
            R"("the update with handle 1 is not downloaded")");

  auto fetched = page.call(updater, "download", R"({"rid":1,"onEvent":"__CHANNEL__:1"})");
  ASSERT_TRUE(fetched.ok) << fetched.json;
  EXPECT_EQ(read_file(exe_), old_exe_);
  auto downloaded = downloads();
  ASSERT_EQ(downloaded.size(), 1u);
  // The download lies beside the executable under a hidden name: a dot, the executable's name,
  // ".update." and 16 hex digits.
  EXPECT_TRUE(std::regex_match(downloaded[0].filename().string(),
                               std::regex(R"(\.vexmoor-launcher\.update\.[0-9a-f]{16})")))
      << downloaded[0];
  EXPECT_EQ(read_file(downloaded[0]), new_exe_);

  // A file changed while it waited is refused at install and removed.
  write_file(downloaded[0], new_exe_ + "!");
  auto refused = page.call(updater, "install", R"({"rid":1})");
  EXPECT_EQ(refused.json, R"("the update's signature does not match the downloaded file")");
  expect_untouched("changed after download");

  // A refused install leaves the handle usable: the same rid downloads and then installs.
  ASSERT_TRUE(page.call(updater, "download", R"({"rid":1,"onEvent":"__CHANNEL__:1"})").ok);
  auto installed = page.call(updater, "install", R"({"rid":1})");
  ASSERT_TRUE(installed.ok) << installed.json;
  EXPECT_EQ(read_file(exe_), new_exe_);
}

TEST_F(UpdaterTest, PageCallArgumentsAreChecked) {
  Updater updater(settings());
  Page page;
  // Each argument error names the key and the command; a wrong type also quotes the value and the
  // type expected.
  EXPECT_EQ(page.call(updater, "install", "{}").json,
            R"("invalid args `rid` for command `install`: command install missing required key rid")");
  EXPECT_EQ(
      page.call(updater, "download", R"({"rid":1})").json,
      R"("invalid args `onEvent` for command `download`: command download missing required key onEvent")");
  EXPECT_EQ(
      page.call(updater, "download_and_install", R"({"rid":"1","onEvent":"__CHANNEL__:1"})").json,
      R"("invalid args `rid` for command `download_and_install`: invalid type: string \"1\", expected u64")");
  auto call = desktop::make_invocation("restart", json::Value{}, page.page, page.state, page.runtime);
  // A name the updater does not serve is declined with false, so the empty callback is never
  // reached.
  EXPECT_FALSE(updater::serve(updater, "restart", call, {}));
}

// Each case arranges the server and settings; the outcome is "null" (no update), "installed",
// or the failure's text, which must start with `expected`.
struct FailureCase {
  const char* name;
  std::function<void(Settings&)> arrange;
  std::string expected;
};

// Runs a whole update through the Updater directly and reduces it to one string: the error text,
// "null" when no update is offered, or "installed".
std::string outcome(const Settings& settings) {
  Updater updater(settings);
  auto found = updater.check();
  if (!found) return found.error().message;
  if (!*found) return "null";
  // Download events are ignored here; only the final result matters.
  auto installed = updater.download_and_install((*found)->rid, [](const DownloadEvent&) {});
  return installed ? "installed" : installed.error().message;
}

TEST_F(UpdaterTest, EachFailureAnswersItsTextAndChangesNothing) {
  // Declared here so the raw server made inside an arrange outlives that lambda until the test
  // ends.
  std::optional<http_testing::RawServer> truncating;
  // A plain http server, used by the cases that need an http release.
  auto plain = http_testing::Server::start().value();
  const std::string new_exe = new_exe_;
  plain.handle("/files/vexmoor-launcher",
               [new_exe](const http_testing::Request&) { return http_testing::Reply(200, new_exe); });
  const std::string plain_files = plain.url("/files/vexmoor-launcher");
  const std::string files = server_->url("/files/vexmoor-launcher");
  const std::string endpoint = server_->url(metadata_path);
  // Starting and then stopping a server leaves a port where nothing listens, for the
  // unreachable-host case.
  auto closed = http_testing::Server::start().value();
  const std::string unreachable = "https://127.0.0.1:" + std::to_string(closed.port()) + metadata_path;
  closed.stop();
  // Makes an arrange that serves a document with the given version and signature, pointing at the
  // TLS file.
  auto offer = [this, files](std::string_view version, std::string signature) {
    return [=, this](Settings&) { serve(metadata_path, metadata(version, files, signature)); };
  };
  const FailureCase cases[] = {
      {"tampered file",
       [this](Settings&) {
         std::string tampered = new_exe_;
         // Flipping one bit keeps the length the same, so only the signature check can catch the
         // change.
         tampered[1000] ^= 1;
         serve("/files/vexmoor-launcher", tampered);
       },
       "the update's signature does not match the downloaded file"},
      {"signed by another key",
       [this, files](Settings&) {
         auto other = make_keys(dir_.path(), "other");
         serve(metadata_path, metadata("0.3.0", files, sign(other, artefact_, signed_for)));
       },
       "the update is signed by another key (key id "},
      {"legacy signature of an older release offered as newer",
       [this, files](Settings&) {
         // A valid legacy signature by the right key whose comment names 0.2.0 is still refused:
         // the comment must name the offered version.
         serve(metadata_path,
               metadata("0.3.0", files,
                        sign(keys_, artefact_, "version:0.2.0 platform:linux-x86_64 file:vexmoor-launcher", true)));
       },
       names_wanted},
      {"another platform's file",
       [this, files](Settings&) {
         serve(metadata_path,
               metadata("0.3.0", files,
                        sign(keys_, artefact_, "version:0.3.0 platform:windows-x86_64 file:vexmoor-launcher")));
       },
       names_wanted},
      {"another artefact's file",
       [this, files](Settings&) {
         serve(metadata_path, metadata("0.3.0", files,
                                       sign(keys_, artefact_, "version:0.3.0 platform:linux-x86_64 file:other")));
       },
       names_wanted},
      {"http release from an https endpoint",
       [&](Settings&) {
         serve(metadata_path, metadata("0.3.0", plain_files, signature_));
       },
       "the update at " + plain_files + " is not served over https, as its metadata is"},
      {"https release redirected to http",
       [&](Settings&) {
         // The metadata and the first file request are https, but the redirect leads to http and
         // is refused.
         server_->handle("/files/moved", http_testing::redirect(302, plain_files));
         serve(metadata_path, metadata("0.3.0", server_->url("/files/moved"), signature_));
       },
       "update request failed: " + plain_files + ": Unknown Scheme: scheme 'http' where only 'https' is allowed"},
      {"truncated download",
       [this, &truncating, &plain](Settings& s) {
         // The raw server announces 200000 bytes but sends only a few, so the download ends short.
         auto raw = http_testing::RawServer::start([](std::string_view) {
           return http_testing::RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\nonly a few bytes"};
         });
         ASSERT_TRUE(raw) << raw.error();
         truncating.emplace(std::move(*raw));
         // Plain http both ways: the endpoint, and so the release, need not be https.
         std::string document = metadata("0.3.0", truncating->url("/vexmoor-launcher"), signature_);
         plain.handle(metadata_path, [document](const http_testing::Request&) { return http_testing::Reply(200, document); });
         // The endpoint moves to plain http, so an http release is allowed here.
         s.endpoint = plain.url(metadata_path);
       },
       "update download failed: http://127.0.0.1:"},
      {"larger than the bound", [](Settings& s) { s.download_limit = 1000; },
       "the update at " + files + " is larger than 1000 bytes"},
      {"equal version", offer("0.2.25", signature_), "null"},
      {"older version", offer("0.2.9", signature_), "null"},
      {"pre-release of the running version", offer("0.2.25-rc.1", signature_), "null"},
      {"platform not listed",
       [this, files](Settings&) {
         serve(metadata_path, metadata("0.3.0", files, signature_, "windows-x86_64"));
       },
       "null"},
      {"malformed version", offer("0.3", signature_),
       "invalid version `0.3` in update metadata: expected major.minor.patch"},
      {"invalid document", [this](Settings&) { serve(metadata_path, R"({"version":"0.3.0"})"); },
       "update metadata json error: missing field `platforms` at line 1 column 19"},
      {"unreadable signature", offer("0.3.0", "not a signature"),
       "invalid update signature: expected four lines"},
      {"metadata 404", [this](Settings&) { serve(metadata_path, "gone", 404); },
       "update request failed: " + endpoint + ": status code 404"},
      {"artefact 404", [this](Settings&) { serve("/files/vexmoor-launcher", "gone", 404); },
       "update request failed: " + files + ": status code 404"},
      {"unreachable host", [&](Settings& s) { s.endpoint = unreachable; },
       "update request failed: " + unreachable + ": Connection Failed"},
  };
  // Every case starts from reset, and `expected` only has to be the start of the answer; cases
  // that answer "null" must leave nothing changed as well.
  for (const auto& c : cases) {
    reset();
    Settings settings = this->settings();
    c.arrange(settings);
    std::string got = outcome(settings);
    EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
    expect_untouched(c.name);
  }
}

// Links planted beside the executable, at the old fixed download name or at the lock file's name,
// each pointing outside: nothing is written through them, and the executable ends either as it
// was or exactly the signed release.
TEST_F(UpdaterTest, LinksBesideTheExecutableAreNeverWrittenThrough) {
  const fs::path outside = dir_.path() / "outside";
  const fs::path canary = outside / "notes.txt", planted = outside / "planted";
  struct Case {
    const char* name;
    fs::path link;
    fs::path target;
    const char* outcome;  // the start of the answer
  };
  const Case cases[] = {
      {"old download name links to a file", exe_.parent_path() / ".vexmoor-launcher.update", canary, "installed"},
      {"old download name links to nothing", exe_.parent_path() / ".vexmoor-launcher.update", planted, "installed"},
      // A lock that cannot be had is gone without.
      {"lock file name links to a file", install_lock_path(exe_), canary, "installed"},
      {"lock file name links to nothing", install_lock_path(exe_), planted, "installed"},
  };
  for (const Case& c : cases) {
    reset();
    fs::remove_all(outside);
    fs::create_directories(outside);
    write_file(canary, "the player's own file");
    fs::permissions(canary, fs::perms(0640));
    // The link is made after reset, so it lies in the freshly made bin folder.
    fs::create_symlink(c.target, c.link);
    std::string got = outcome(settings());
    EXPECT_TRUE(got.starts_with(c.outcome)) << c.name << ": " << got;
    EXPECT_EQ(read_file(canary), "the player's own file") << c.name;
    EXPECT_EQ(fs::status(canary).permissions(), fs::perms(0640)) << c.name;
    // A dangling link must not lead to a file being created at its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(planted))) << c.name;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.name;
    EXPECT_FALSE(fs::is_symlink(exe_)) << c.name;
    // Every case here expects "installed", so the executable must end as exactly the new release.
    EXPECT_EQ(read_file(exe_), std::string_view(c.outcome) == "installed" ? new_exe_ : old_exe_) << c.name;
  }
}

// Two launchers updating one executable at once (each its own `Updater`, as two processes): each
// downloads into a file of its own, and the install lock lets one install at a time; the
// executable ends as exactly the signed release.
TEST_F(UpdaterTest, TwoUpdatesAtOnceInstallOnlyTheSignedRelease) {
  // The refusal text a launcher gets while another holds the install lock.
  const std::string busy = "another launcher is installing an update of " + exe_.string() + "; try again later";
  for (int round = 0; round < 5; ++round) {
    reset();
    std::string answers[2];
    {
      // The jthread joins when the block ends, so both answers are in before they are counted.
      std::jthread other([&] { answers[1] = outcome(settings()); });
      answers[0] = outcome(settings());
    }
    int installed = 0;
    for (const auto& answer : answers) {
      // An update that did not install must have been refused with exactly the busy text.
      if (answer == "installed") ++installed;
      else EXPECT_EQ(answer, busy) << round;
    }
    EXPECT_GE(installed, 1) << round;
    EXPECT_EQ(read_file(exe_), new_exe_) << round;
    EXPECT_EQ(downloads(), std::vector<fs::path>{}) << round;
  }

  // While another holds the lock, an install fails with that text and changes nothing.
  reset();
  auto held = base::FileLock::try_lock(install_lock_path(exe_));
  ASSERT_TRUE(held && *held);
  EXPECT_EQ(outcome(settings()), busy);
  expect_untouched("lock held");
  held->reset();
  EXPECT_EQ(outcome(settings()), "installed");

  // A launcher that is ending lets go within the patience: waited for, not busy.
  reset();
  // This lock is let go after 300 ms, past the default patience of 200 ms, so only the 60-second
  // patience waits long enough for it.
  auto ending = base::FileLock::try_lock(install_lock_path(exe_), base::FileLock::OnRelease::RemoveFile);
  ASSERT_TRUE(ending && *ending);
  std::jthread closes([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ending->reset();
  });
  Settings patient = settings();
  patient.lock_patience = std::chrono::seconds(60);
  EXPECT_EQ(outcome(patient), "installed");
}

// Only another launcher's lock changes what an update does. One that cannot be had is gone
// without: the update ends as it would, and only the download files of others stay, as no lock
// tells them from live ones. A folder that cannot be written fails at the download's own file.
TEST_F(UpdaterTest, ALockThatCannotBeHadChangesNothingButTheSweep) {
  // A file with a download's name, standing for another launcher's download.
  const fs::path stale = exe_.parent_path() / ".vexmoor-launcher.update.0123456789abcdef";
  // In the read-only folder case, the error must start with the path where the download file is
  // made.
  const std::string read_only_text = "io error at " + download_prefix(exe_).string();
  struct Case {
    const char* name;
    const char* mounted;  // read-only: "folder", "lock file" or none
    bool no_locks;
    bool swept;
  };
  const Case cases[] = {
      {"a file system without locks", nullptr, true, false},
      {"a lock file that cannot be written", "lock file", false, true},
      {"a read-only folder", "folder", false, false},
  };
  for (const Case& c : cases) {
    reset();
    write_file(stale, "another launcher's download");
    // Kept in an optional, so locks are unsupported only in the case that asks for it and only
    // during this iteration.
    std::optional<base::testing::LocksUnsupported> no_locks;
    if (c.no_locks) no_locks.emplace();
    std::optional<test_support::ReadOnlyMount> read_only;
    if (c.mounted) {
      const bool folder = std::string_view(c.mounted) == "folder";
      // The lock file must exist before it can be mounted read-only.
      if (!folder) write_file(install_lock_path(exe_), "");
      auto mounted = test_support::ReadOnlyMount::make(folder ? exe_.parent_path() : install_lock_path(exe_));
      // Where a read-only mount cannot be made, the whole test is skipped.
      if (!mounted) GTEST_SKIP() << mounted.error();
      read_only.emplace(std::move(*mounted));
    }
    const std::string got = outcome(settings());
    if (std::string_view(c.mounted ? c.mounted : "") == "folder") {
      EXPECT_TRUE(got.starts_with(read_only_text) && got.ends_with("Read-only file system (os error 30)"))
          << c.name << ": " << got;
      EXPECT_EQ(read_file(exe_), old_exe_) << c.name;
    } else {
      EXPECT_EQ(got, "installed") << c.name;
      EXPECT_EQ(read_file(exe_), new_exe_) << c.name;
    }
    // Whether the stale download is removed depends only on the case's `swept` flag.
    EXPECT_EQ(fs::exists(stale), !c.swept) << c.name;
    // The lock file check runs only when nothing is mounted, since a mounted lock file cannot be
    // removed.
    if (!c.mounted) {
      EXPECT_FALSE(fs::exists(install_lock_path(exe_))) << c.name << ": no lock file left";
    }
  }
}

// Download files beside the executable are the lock holder's there. What a killed launcher left
// (its lock file too, no longer locked) goes with the next download; a launcher's own pending
// download survives its next one; another launcher's download fails with Busy while one lies
// there, and touches nothing of it.
TEST_F(UpdaterTest, DownloadFilesOfOtherLaunchersGoOnlyOnceTheyAreGone) {
  const std::string busy = "another launcher is installing an update of " + exe_.string() + "; try again later";
  const fs::path stale = exe_.parent_path() / ".vexmoor-launcher.update.0123456789abcdef";
  write_file(stale, "what a killed launcher was downloading");
  // An empty lock file that nobody holds, as a killed launcher leaves it.
  write_file(install_lock_path(exe_), "");
  std::uint32_t rid = 0;  // of the last download
  // Checks, then downloads without installing; on success it records the handle in rid.
  auto download = [&rid](Updater& updater) -> std::string {
    auto found = updater.check();
    if (!found || !*found) return "no update found";
    auto fetched = updater.download((*found)->rid, [](const DownloadEvent&) {});
    if (!fetched) return fetched.error().message;
    rid = (*found)->rid;
    return "downloaded";
  };

  std::optional<Updater> mine(std::in_place, settings());
  ASSERT_EQ(download(*mine), "downloaded");
  const std::uint32_t first = rid;
  const auto own = downloads();
  ASSERT_EQ(own.size(), 1u);
  EXPECT_NE(own[0], stale) << "the killed launcher's file is gone";

  Updater other(settings());
  // While mine has a download lying there, the other launcher's download is refused as busy.
  EXPECT_EQ(download(other), busy);
  EXPECT_EQ(downloads(), own) << "another launcher's download is left alone";

  ASSERT_EQ(download(*mine), "downloaded");
  // Mine's second download does not remove its first one, which is still pending.
  EXPECT_EQ(downloads().size(), 2u) << "the own pending one stays";
  ASSERT_TRUE(mine->install(first));
  EXPECT_EQ(read_file(exe_), new_exe_);
  EXPECT_EQ(download(other), busy) << "the second download still lies there";

  // Destroying mine removes its remaining download and the lock file, after which the other
  // launcher can download.
  mine.reset();
  EXPECT_EQ(downloads(), std::vector<fs::path>{});
  EXPECT_FALSE(fs::exists(install_lock_path(exe_)));
  EXPECT_EQ(download(other), "downloaded");
}

// With no update offered, a check removes what a killed launcher's download left all the same.
TEST_F(UpdaterTest, ACheckRemovesWhatAKilledDownloadLeft) {
  const fs::path stale = exe_.parent_path() / ".vexmoor-launcher.update.0123456789abcdef";
  write_file(stale, "what a killed launcher was downloading");
  write_file(install_lock_path(exe_), "");
  Settings current = settings();
  // The running version is newer than the offered 0.3.0, so check finds no update.
  current.current_version = "9.9.9";
  Updater updater(current);
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_FALSE(found->has_value());
  EXPECT_EQ(downloads(), std::vector<fs::path>{});
  EXPECT_FALSE(fs::exists(install_lock_path(exe_)));
}

TEST_F(UpdaterTest, BuildWithoutKeyNeverAsks) {
  Settings keyless = settings();
  keyless.public_key.clear();
  EXPECT_EQ(outcome(keyless), "updates are not configured in this build");
  // With no key, the metadata endpoint must never be requested.
  EXPECT_EQ(server_->requests(metadata_path), 0);
  expect_untouched("no key");
}

}  // namespace

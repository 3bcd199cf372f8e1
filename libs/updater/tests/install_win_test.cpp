// Under Wine: signatures made by minisign at build time, checked with libgcrypt, and the whole
// update road over loopback HTTP, ending in the installer started quietly.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include "http_testing/server.h"
#include "support.h"
#include "test_support/temp_dir.h"
#include "updater/minisign.h"
#include "updater/updater.h"

namespace {

using namespace updater;
using updater::testing::base64;
using test_support::read_file;
namespace fs = std::filesystem;

const fs::path fixtures = FIXTURE_DIR;

// `.value()` throws when a fixture does not parse, which fails the test that called it.
PublicKey key(const char* name) { return read_public_key(read_file(fixtures / name)).value(); }
Signature signature(const char* name) { return read_signature(read_file(fixtures / name)).value(); }

TEST(WindowsVerify, MinisignSignaturesHoldAndFail) {
  const fs::path installer = fixtures / "installer.exe";
  // Each of the two signature fixtures over the same installer must verify against the release
  // key.
  for (const char* name : {"installer.ED.minisig", "installer.Ed.minisig"}) {
    auto verified = verify_file(key("release.pub"), signature(name), installer);
    EXPECT_TRUE(verified) << name << ": " << verified.error().message;
  }
  // A signature made by another key must be reported as WrongKey, not as Unverified.
  EXPECT_EQ(verify_file(key("release.pub"), signature("installer.other.minisig"), installer).error().kind,
            UpdateError::Kind::WrongKey);

  test_support::TempDir dir;
  const fs::path tampered = dir.path() / "installer.exe";
  std::string bytes = read_file(installer);
  // Flips the lowest bit of the middle byte, so the size is unchanged but the content differs.
  bytes[bytes.size() / 2] ^= 1;
  std::ofstream(tampered, std::ios::binary) << bytes;
  for (const char* name : {"installer.ED.minisig", "installer.Ed.minisig"}) {
    EXPECT_EQ(verify_file(key("release.pub"), signature(name), tampered).error().kind,
              UpdateError::Kind::Unverified)
        << name;
  }
  // Appending a space to the trusted comment breaks the global signature over it, while the file
  // signature stays intact.
  Signature edited = signature("installer.ED.minisig");
  edited.trusted_comment += " ";
  EXPECT_EQ(verify_file(key("release.pub"), edited, installer).error().message,
            "the update signature's trusted comment is not signed by the updater's key");
}

TEST(WindowsInstall, DownloadedInstallerStartsQuietlyAndTheLauncherMustEnd) {
  test_support::TempDir dir;
  auto server = http_testing::Server::start();
  ASSERT_TRUE(server) << server.error();
  const std::string installer = read_file(fixtures / "installer.exe");
  // The metadata is built by hand, with the artefact URL pointing at this test server.
  std::string document = R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":")" +
                         server->url("/setup.exe") + R"(","signature":")";
  // The signature file's newlines are escaped as \n so that it fits inside a JSON string.
  for (char c : read_file(fixtures / "installer.ED.minisig"))
    document += c == '\n' ? std::string("\\n") : std::string(1, c);
  document += R"("}}})";
  server->handle("/latest.json",
                 [document](const http_testing::Request&) { return http_testing::Reply(200, document); });
  server->handle("/setup.exe",
                 [installer](const http_testing::Request&) { return http_testing::Reply(200, installer); });

  Settings settings;
  settings.endpoint = server->url("/latest.json");
  settings.public_key = base64(read_file(fixtures / "release.pub"));
  // 0.2.25 is below the offered 0.3.0, so check must report an update.
  settings.current_version = "0.2.25";
  settings.target = dir.path() / "vexmoor-launcher.exe";
  // Left by a launcher killed while it downloaded: removed by the next download.
  const fs::path stale = dir.path() / "vexmoor-launcher-update-0123456789abcdef.exe";
  // The name matches the download prefix and suffix, so the stale-file removal that runs when the
  // install lock is first taken deletes it.
  std::ofstream(stale, std::ios::binary) << "partial";
  Updater updater(settings);
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(*found);
  std::uint64_t received = 0;
  auto installed = updater.download_and_install((*found)->rid,
                                                [&](const DownloadEvent& e) { received += e.chunk_length; });
  ASSERT_TRUE(installed) << installed.error().message;
  // On this platform the install asks for the launcher to end, so the installer can replace it.
  EXPECT_TRUE(installed->end_launcher);
  EXPECT_EQ(received, installer.size());

  const fs::path record = dir.path() / "installer-args.txt";
  // The installer runs on its own and writes its arguments to a record file, so the test polls for
  // up to 200 × 50 ms, or 10 seconds.
  for (int i = 0; i < 200 && read_file(record).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The installer must have been started with exactly the quiet switch "/S".
  EXPECT_EQ(read_file(record), "/S");
  EXPECT_FALSE(fs::exists(stale));
  // The installer runs from a file of its own beside the executable, the name the installer knows.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // Exactly one file matching the prefix, 16 hex digits and ".exe" must remain: the stale file is
  // gone and the installer's own copy stays.
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& name) {
                            return std::regex_match(name, std::regex(R"(vexmoor-launcher-update-[0-9a-f]{16}\.exe)"));
                          }),
            1)
      << ::testing::PrintToString(names);
}

}  // namespace

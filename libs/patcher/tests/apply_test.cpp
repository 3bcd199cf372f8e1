/*
 * Tests the install steps apply_download and apply_delete against a test server and a temporary
 * install folder. Each test sets up files and runs one step. It then checks the bytes that land,
 * the PatchError returned, the progress reports, and that no temporary file stays. The
 * InstallSteps fixture starts the server in SetUp, records every PatchProgress in reports, and
 * maps manifest paths to local paths. Cases cover piece-wise hashing, size mismatches, links
 * pointing outside the folder, read-only and held targets, failed and dropped downloads, and
 * deletions.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "patcher/apply.h"
#include "patcher/sha256.h"
#include "http_testing/raw_server.h"
#include "support.h"

namespace patcher {
namespace {

using testing::TempDir;

// Reference digest computed in one piece, compared with what the steps compute piece by piece.
std::string digest_of(std::string_view data) {
  Sha256 digest;
  digest.update(data);
  return digest.finish_hex();
}

// Gives an upper-case copy of a digest, to show that hash comparison is case-sensitive.
std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// 200000 bytes need at least four Download reports of at most 64 KiB each.
const std::string big_body(200'000, 'b');
// Bytes that differ piece to piece, so that pieces hashed out of order give another digest.
const std::string long_body = [] {
  // 3 << 20 is 3 MiB, which is 48 pieces of 64 KiB; the i / 65536 term shifts the pattern in each
  // 64 KiB block.
  std::string body(3 << 20, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = char((i * 7 + i / 65536) % 251);
  return body;
}();

// Serves the channel's files under /core; `dropped` declares 1000 bytes, sends 100 and closes.
void serve_files(http_testing::Server& server) {
  auto body = [&server](std::string path, std::string content) {
    // content is captured by copy, so each reply stays valid after serve_files returns.
    server.handle(path, [content](const http_testing::Request&) { return http_testing::Reply(200, content); });
  };
  body("/core/data/big.mpq", big_body);
  body("/core/data/long.mpq", long_body);
  body("/core/empty", "");
  // The last name holds a space and non-ASCII bytes, which the download must escape in the
  // address.
  for (auto path : {"/core/abc", "/core/data/abc", "/core/Game.exe", "/core/folder", "/core/empty-folder", "/core/my file \xC3\xB1.txt"})
    body(path, "abc");
}

// An install folder, the server and the reports of one operation.
class InstallSteps : public ::testing::Test {
 protected:
  TempDir dir;
  TempDir certificates;
  std::optional<testing::TestServer> test;
  std::vector<PatchProgress> reports;

  void SetUp() override {
    // A failed start stops the test with its message; test stays empty until emplace, so every
    // helper using test-> relies on SetUp having passed.
    auto started = testing::start_server(certificates.path());
    ASSERT_TRUE(started) << started.error();
    serve_files(started->server);
    test.emplace(std::move(*started));
  }
  std::string url(std::string_view path) const { return test->server.url(path); }

  // The install folder as the UTF-8 text that the steps take; local() gives the native path of a
  // manifest path under it.
  std::string root() const { return dir.text() + "/game"; }
  std::filesystem::path local(std::string_view rel) const { return dir / ("game/" + std::string(rel)); }
  // The temporary files of `rel` in its folder: `temp_path`'s name, '.', 16 hex digits.
  std::vector<std::string> temp_entries(std::string_view rel) const {
    std::vector<std::string> found;
    const std::filesystem::path plain = temp_path(local(rel));
    std::error_code ec;
    // With an error_code, a missing folder gives no entries instead of throwing. Every name
    // beginning with temp_path's filename counts, with a suffix or without.
    for (const auto& entry : std::filesystem::directory_iterator(plain.parent_path(), ec)) {
      std::string name = testing::utf8(entry.path().filename());
      if (name.starts_with(testing::utf8(plain.filename()))) found.push_back(name);
    }
    return found;
  }

  std::expected<void, PatchError> download(DiffEntry::Download entry, std::string base = "") {
    // An empty base means the server's /core folder; one case passes its own base to test how
    // slashes join.
    if (base.empty()) base = url("/core");
    return apply_download(base, entry, root(), "core", [this](PatchProgress p) { reports.push_back(std::move(p)); },
                          test->options);
  }
  std::expected<void, PatchError> remove(std::string path) {
    return apply_delete({std::move(path)}, root(), "core", [this](PatchProgress p) { reports.push_back(std::move(p)); });
  }

  std::vector<PatchEvent> events() const {
    std::vector<PatchEvent> out;
    for (const auto& report : reports) {
      // Every report must carry the channel name that was passed to the step.
      EXPECT_EQ(report.channel, "core");
      out.push_back(report.event);
    }
    return out;
  }
  // DownloadStart, Downloads of at most 64 KiB each adding up to `body`, Verify.
  void expect_download_reports(const std::string& file, std::uint64_t total, std::uint64_t body) {
    auto all = events();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.front(), (PatchEvent{PatchEvent::DownloadStart{file, total}}));
    EXPECT_EQ(all.back(), (PatchEvent{PatchEvent::Verify{file}}));
    std::uint64_t done = 0;
    // The reports between the first and the last must be Download events whose bytes_done grows by
    // 1 to 65536 each time. An empty body has no such report and ends with done 0.
    for (std::size_t i = 1; i + 1 < all.size(); ++i) {
      auto* piece = std::get_if<PatchEvent::Download>(&all[i].value);
      ASSERT_NE(piece, nullptr) << i;
      EXPECT_EQ(piece->file, file);
      // bytes_total repeats the declared size, even when the body is longer or shorter.
      EXPECT_EQ(piece->bytes_total, total);
      EXPECT_GT(piece->bytes_done, done);
      EXPECT_LE(piece->bytes_done - done, 64u * 1024);
      done = piece->bytes_done;
    }
    EXPECT_EQ(done, body);
  }
};

TEST_F(InstallSteps, PutsTheVerifiedFileInPlace) {
  struct Case {
    const char* name;
    DiffEntry::Download entry;
    std::string base;
    std::string local;
    std::string content;
  };
  // Each entry is path, digest, declared size and ignore_hash. A declared size that disagrees with
  // the body shows only in the reports' totals, and ignore_hash lets a text that is no digest
  // pass.
  const Case cases[] = {
      {"pieces", {"data/big.mpq", digest_of(big_body), big_body.size()}, "", "data/big.mpq", big_body},
      {"more pieces than the hashing keeps in flight", {"data/long.mpq", digest_of(long_body), long_body.size()}, "",
       "data/long.mpq", long_body},
      {"empty body", {"empty", digest_of("")}, "", "empty", ""},
      {"longer than declared", {"abc", digest_of("abc"), 1}, "", "abc", "abc"},
      {"shorter than declared", {"abc", digest_of("abc"), 100}, "", "abc", "abc"},
      {"declared size 0", {"abc", digest_of("abc"), 0}, "", "abc", "abc"},
      {"ignore_hash", {"abc", "not a digest", 3, true}, "", "abc", "abc"},
      {"slashes meet once", {"//abc", digest_of("abc"), 3}, url("/core//"), "abc", "abc"},
      {"escaped address", {"my file \xC3\xB1.txt", digest_of("abc"), 3}, "", "my file \xC3\xB1.txt", "abc"},
  };
  for (const Case& c : cases) {
    reports.clear();
    auto done = download(c.entry, c.base);
    ASSERT_TRUE(done) << c.name << ": " << to_string(done.error());
    // Reports use the manifest path, while the file is read back at the local one; the two differ
    // for "//abc".
    expect_download_reports(c.entry.path, c.entry.size, c.content.size());
    EXPECT_EQ(dir.read("game/" + c.local), c.content) << c.name;
    EXPECT_EQ(temp_entries(c.local), std::vector<std::string>{}) << c.name;
  }
}

// Two installs of one file at once, as two launchers on one folder would run them: each writes a
// file of its own, so each puts exactly the verified bytes in place.
TEST_F(InstallSteps, TwoDownloadsOfOneFileAtOnceEachInstallTheVerifiedBytes) {
  // Four rounds give the two threads several chances to interleave differently.
  for (int round = 0; round < 4; ++round) {
    std::expected<void, PatchError> results[2];
    {
      // The jthread joins at the end of the block, so both results are set before the checks.
      std::jthread other([&] {
        results[1] = apply_download(url("/core"), {"data/long.mpq", digest_of(long_body), long_body.size()}, root(),
                                    "core", [](PatchProgress) {}, test->options);
      });
      results[0] = apply_download(url("/core"), {"data/long.mpq", digest_of(long_body), long_body.size()}, root(),
                                  "core", [](PatchProgress) {}, test->options);
    }
    for (const auto& result : results) EXPECT_TRUE(result) << round << ": " << to_string(result.error());
    EXPECT_EQ(dir.read("game/data/long.mpq"), long_body) << round;
    EXPECT_EQ(temp_entries("data/long.mpq"), std::vector<std::string>{}) << round;
  }
}

TEST_F(InstallSteps, ReplacesReadOnlyTargetsAndLeftoverTemporaryFiles) {
  dir.write("game/abc", "old");
  testing::set_readonly(local("abc"), true);
  std::filesystem::path leftover = temp_path(local("abc"));
  // 100000 bytes of 'z', far more than the 3 new bytes, so any of them left in the installed file
  // fails the content check.
  std::ofstream(leftover, std::ios::binary) << std::string(100'000, 'z');
  ASSERT_TRUE(download({"abc", digest_of("abc"), 3}));
  EXPECT_EQ(dir.read("game/abc"), "abc");
  // The replacement does not keep the old file's read-only flag.
  EXPECT_FALSE(testing::is_readonly(local("abc")));
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

// Links already in the install folder, each pointing outside it: the install steps replace or
// remove the link itself and never change what it points to; a link to a folder on the way to a
// file is followed, as a player who moved `data/` to another disk expects.
TEST_F(InstallSteps, NeverWritesThroughALink) {
  const std::filesystem::path outside = dir / "outside";
  const std::filesystem::path canary = outside / "canary.dll";
  struct Case {
    const char* name;
    const char* link;              // in the install folder
    std::filesystem::path target;  // outside it
    bool folder;
    std::string step;      // the manifest path downloaded, or deleted when it starts with '-'
    std::string lands_in;  // where the downloaded bytes end up, under the test folder
  };
  const Case cases[] = {
      {"temporary name links to a file", "Game.exe.tmp", canary, false, "Game.exe", "game/Game.exe"},
      {"temporary name links to a missing file", "Game.exe.tmp", outside / "planted.dll", false, "Game.exe",
       "game/Game.exe"},
      {"temporary name links to a folder", "Game.exe.tmp", outside, true, "Game.exe", "game/Game.exe"},
      {"target links to a read-only file", "Game.exe", canary, false, "Game.exe", "game/Game.exe"},
      {"deprecated file links to a file", "old.dll", canary, false, "-old.dll", ""},
      {"folder link on the way is followed", "data", outside / "data", true, "data/abc", "outside/data/abc"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir / "game");
    if (std::filesystem::exists(canary)) testing::set_readonly(canary, false);  // Windows deletes no read-only file
    std::filesystem::remove_all(outside);
    dir.write("outside/canary.dll", "canary");
    std::filesystem::create_directories(outside / "data");
    // The canary is made read-only and its permissions are recorded, so a change made through a
    // link shows in either its bytes or its mode.
    testing::set_readonly(canary, true);
    const auto canary_perms = std::filesystem::status(canary).permissions();
    std::filesystem::create_directories(dir / "game");
    // Skipping inside the loop ends the whole test, so either every case runs or none does.
    if (!testing::make_link(c.target, local(c.link), c.folder)) GTEST_SKIP() << "no links here";

    bool deleting = c.step.starts_with('-');
    std::string path = deleting ? c.step.substr(1) : c.step;
    // A step starting with '-' deletes the path after the sign; any other step downloads "abc".
    auto done = deleting ? remove(path) : download({path, digest_of("abc"), 3});
    ASSERT_TRUE(done) << c.name << ": " << to_string(done.error());

    EXPECT_EQ(dir.read("outside/canary.dll"), "canary") << c.name;
    EXPECT_EQ(std::filesystem::status(canary).permissions(), canary_perms) << c.name;
    // planted.dll is where the link to a missing file points; it must never be created.
    EXPECT_FALSE(testing::entry_exists(outside / "planted.dll")) << c.name;
    EXPECT_FALSE(testing::entry_exists(temp_path(local(path)))) << c.name;
    EXPECT_EQ(temp_entries(path), std::vector<std::string>{}) << c.name;
    if (deleting) {
      EXPECT_FALSE(testing::entry_exists(local(path))) << c.name << ": the link itself is deleted";
    } else {
      EXPECT_EQ(dir.read(c.lands_in), "abc") << c.name;
      EXPECT_EQ(testing::is_link(local(path)), false) << c.name << ": the target is a file of its own";
      // Only the folder link "data" stays a link; every other link named by a case is replaced or
      // removed.
      EXPECT_EQ(testing::is_link(local(c.link)), std::string_view(c.link) == "data") << c.name;
    }
  }
}

TEST_F(InstallSteps, FailuresLeaveTheTargetAlone) {
  dir.write("game/abc", "old");
  dir.write("game/folder/inside", "x");
  std::filesystem::create_directories(local("empty-folder"));
  struct Case {
    const char* name;
    DiffEntry::Download entry;
    std::string error;              // the exact text, where the system's wording is not involved
    std::filesystem::path io_at;    // the path an Io error carries
    std::vector<PatchEvent> reports;  // those before the failure, where exact
    std::optional<int> windows_code = {};  // the system error code an Io error carries on Windows
  };
  const std::string abc = digest_of("abc");
  const std::string core = url("/core");
  // The upper-case manifest hash fails verification with both digests in the text. The 404 fails
  // after DownloadStart only. The folder case checks the path instead of the text, since that text
  // is the system's wording.
  const Case cases[] = {
      {"upper-case hash", {"abc", upper(abc), 3},
       "hash mismatch for abc: manifest says " + upper(abc) + ", downloaded file hashes to " + abc, {}, {}},
      {"missing file", {"nothing", abc, 3},
       "http error fetching " + core + "/nothing: " + core + "/nothing: status code 404", {},
       {PatchEvent{PatchEvent::DownloadStart{"nothing", 3}}}},
      {"non-empty folder as target", {"folder", abc, 3}, "", local("folder"), {}, 145},  // ERROR_DIR_NOT_EMPTY
  };
  for (const Case& c : cases) {
    reports.clear();
    auto done = download(c.entry);
    ASSERT_FALSE(done) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(to_string(done.error()), c.error) << c.name;
    }
    if (!c.io_at.empty()) {
      auto* io = std::get_if<PatchError::Io>(&done.error().value);
      ASSERT_NE(io, nullptr) << c.name;
      EXPECT_EQ(io->path, c.io_at) << c.name;
      EXPECT_TRUE(to_string(done.error()).starts_with("io error at " + testing::utf8(io->path) + ": ")) << c.name;
      if (testing::on_windows && c.windows_code) {
        EXPECT_EQ(io->source.code, c.windows_code) << c.name;
      }
    }
    if (!c.reports.empty()) {
      EXPECT_EQ(events(), c.reports) << c.name;
    }
    EXPECT_FALSE(std::holds_alternative<PatchEvent::Verify>(events().back().value)) << c.name;
    EXPECT_EQ(temp_entries(c.entry.path), std::vector<std::string>{}) << c.name << ": no temporary file stays";
  }
  // Checked after all cases: the old file, the non-empty folder and the empty folder are all
  // unchanged.
  EXPECT_EQ(dir.read("game/abc"), "old");
  EXPECT_EQ(dir.read("game/folder/inside"), "x");
  EXPECT_TRUE(std::filesystem::is_directory(local("empty-folder")));
}

TEST_F(InstallSteps, ConnectionDroppedMidBodyFailsAtTheTemporaryFileAndRemovesIt) {
  dir.write("game/dropped", "old");
  // The raw reply declares 1000 body bytes, sends 100 and closes, so the body ends early.
  auto raw = http_testing::RawServer::start([](std::string_view) {
    return http_testing::RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x')};
  });
  ASSERT_TRUE(raw) << raw.error();
  // The hash "h" is never compared, because the body fails first; this call passes no options.
  auto done = apply_download(raw->url("/core"), {"dropped", "h", 1000}, root(), "core", [](PatchProgress) {});
  ASSERT_FALSE(done);
  auto* io = std::get_if<PatchError::Io>(&done.error().value);
  ASSERT_NE(io, nullptr) << to_string(done.error());
  // The error points at the temporary file in the target's folder, not at the target.
  EXPECT_EQ(io->path.parent_path(), local("dropped").parent_path());
  EXPECT_TRUE(std::regex_match(testing::utf8(io->path.filename()), std::regex(R"(dropped\.\.tmp\.[0-9a-f]{16})")))
      << io->path;
  EXPECT_EQ(temp_entries("dropped"), std::vector<std::string>{});
  EXPECT_EQ(dir.read("game/dropped"), "old");
}

TEST_F(InstallSteps, CreatesTheMissingInstallFolder) {
  // Three folder levels are missing; the step creates them and data/ below them.
  auto deep = dir.text() + "/not/yet/there";
  auto done =
      apply_download(url("/core"), {"data/abc", digest_of("abc"), 3}, deep, "core", [](PatchProgress) {}, test->options);
  ASSERT_TRUE(done) << to_string(done.error());
  EXPECT_EQ(dir.read("not/yet/there/data/abc"), "abc");
}

TEST_F(InstallSteps, HeldTargetFailsAtTheLocalPath) {
  if (!testing::on_windows) GTEST_SKIP() << "POSIX renames over files that others hold open";
  dir.write("game/abc", "old");
  // The lock holds the target open, so replacing it fails on Windows.
  testing::FileLock lock(local("abc"));
  auto done = download({"abc", digest_of("abc"), 3});
  ASSERT_FALSE(done);
  auto* io = std::get_if<PatchError::Io>(&done.error().value);
  ASSERT_NE(io, nullptr);
  // The error names the target, not the temporary file.
  EXPECT_EQ(io->path, local("abc"));
}

TEST_F(InstallSteps, DeletesFilesOnly) {
  dir.write("game/old.dll", "x");
  dir.write("game/readonly.dll", "x");
  testing::set_readonly(local("readonly.dll"), true);
  std::filesystem::create_directories(local("folder"));
  // Read-only and absent files succeed too. "/data\\absent" has a leading slash and a backslash
  // and still maps under the install folder.
  for (std::string path : {"old.dll", "readonly.dll", "absent.dll", "/data\\absent"}) {
    reports.clear();
    auto done = remove(path);
    ASSERT_TRUE(done) << path << ": " << to_string(done.error());
    // Each deletion reports exactly one Delete, carrying the manifest path as given.
    EXPECT_EQ(events(), (std::vector<PatchEvent>{{PatchEvent::Delete{path}}}));
    EXPECT_FALSE(std::filesystem::exists(local(path)));
  }
  reports.clear();
  auto folder = remove("folder");
  // A folder is not deleted: the Io error carries its local path, and nothing is reported.
  ASSERT_FALSE(folder);
  auto* io = std::get_if<PatchError::Io>(&folder.error().value);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->path, local("folder"));
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(std::filesystem::is_directory(local("folder")));
}

}  // namespace
}  // namespace patcher

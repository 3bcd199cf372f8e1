#include "launcher_core/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/file_lock.h"
#include "base/path_text.h"
#include "folder_lock.h"
#include "http_testing/raw_server.h"
#include "patch_server.h"
#include "patcher/sha256.h"
#include "test_support/process.h"
#include "test_support/read_only_mount.h"
#include "test_support/temp_dir.h"

namespace launcher_core {
namespace {

namespace fs = std::filesystem;
using patcher::PatchEvent;
using patcher::PatchProgress;
using namespace std::chrono_literals;

std::string sha256(std::string_view data) {
  patcher::Sha256 digest;
  digest.update(data);
  return digest.finish_hex();
}

struct File {
  std::string path;
  std::string content;
  bool deprecated = false;
};

PatchProgress report(const std::string& channel, PatchEvent::Diff diff) { return {channel, {diff}}; }
PatchProgress done(const std::string& channel) { return {channel, {PatchEvent::Done{}}}; }
PatchProgress deleted(const std::string& channel, const std::string& file) {
  return {channel, {PatchEvent::Delete{file}}};
}
// The reports of one small download: its body arrives in one piece.
std::vector<PatchProgress> downloaded(const std::string& channel, const File& file) {
  auto size = file.content.size();
  return {{channel, {PatchEvent::DownloadStart{file.path, size}}},
          {channel, {PatchEvent::Download{file.path, size, size}}},
          {channel, {PatchEvent::Verify{file.path}}}};
}

// A file large enough that a server can hold its download in the middle.
std::string big_body() {
  std::string body;
  for (int i = 0; i < 4000; ++i) body += static_cast<char>('a' + i % 26);
  return body;
}

class InstallTest : public testing::Test {
 protected:
  // Publishes a manifest with `files` under /{name}.json and their contents under /{name}/files/,
  // or, given `base_url`, with the files there.
  std::string publish(const std::string& name, const std::string& channel, const std::vector<File>& files,
                      std::string base_url = {}) {
    const bool served_here = base_url.empty();
    if (served_here) base_url = url("/" + name + "/files/");
    std::string entries;
    for (const auto& file : files) {
      if (!entries.empty()) entries += ',';
      entries += R"({"path":")" + file.path + R"(","hash":")" + sha256(file.content) + R"(","size":)" +
                 std::to_string(file.content.size()) + R"(,"deprecated":)" +
                 (file.deprecated ? "true" : "false") + "}";
      if (served_here) serve("/" + name + "/files/" + file.path, file.content);
    }
    serve("/" + name + ".json", R"({"manifest_version":1,"channel":")" + channel +
                                    R"(","generated_at":"now","hash_algo":"sha256","base_url":")" + base_url +
                                    R"(","files":[)" + entries + "]}");
    return url("/" + name + ".json");
  }

  void SetUp() override {
    auto server = test::PatchServer::start();
    ASSERT_TRUE(server) << server.error();
    server_.emplace(std::move(*server));
  }

  void serve(const std::string& path, std::string body, std::chrono::milliseconds delay = {}) {
    server_->serve(path, std::move(body), delay);
  }
  [[nodiscard]] std::string url(const std::string& path) const { return server_->server.url(path); }
  [[nodiscard]] int requests(const std::string& path) const { return server_->server.requests(path); }

  std::expected<void, LauncherError> install(const std::vector<std::string>& urls, const std::string& root) {
    return install_patches(
        urls, root, [this](PatchProgress progress) { reports_.push_back(std::move(progress)); },
        server_->options);
  }
  std::expected<void, LauncherError> install(const std::vector<std::string>& urls) {
    return install(urls, root_);
  }

  void put(const std::string& rel, std::string_view content) {
    fs::create_directories((dir_.path() / rel).parent_path());
    test_support::write_file(dir_.path() / rel, content);
  }
  [[nodiscard]] std::string content(const std::string& rel) const {
    return test_support::read_file(dir_.path() / rel);
  }
  [[nodiscard]] bool present(const std::string& rel) const { return fs::exists(dir_.path() / rel); }
  // Everything in the install folder, '/' between names. Another process may be writing it: what
  // it removes meanwhile is left out, and names are made from the listing alone (fs::relative
  // would look each entry up again, and throws for one that has just gone).
  [[nodiscard]] std::set<std::string> listing() const {
    std::set<std::string> names;
    list_into(dir_.path(), names);
    return names;
  }
  void list_into(const fs::path& folder, std::set<std::string>& names) const {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
      names.insert(entry->path().lexically_relative(dir_.path()).generic_string());
      std::error_code gone;
      if (entry->is_directory(gone)) list_into(entry->path(), names);
    }
    if (error && error != std::errc::no_such_file_or_directory)
      ADD_FAILURE() << "listing " << folder << ": " << error.message();
  }

  // The arguments of an install_helper run of `manifest` into `folder`, trusting this server's
  // certificate authority (written into `elsewhere`) where it has one.
  std::vector<std::string> helper_args(const std::string& manifest, const std::string& folder,
                                       const test_support::TempDir& elsewhere) const {
    std::vector<std::string> args{manifest, folder};
    if (!server_->options.extra_ca_pem.empty()) {
      test_support::write_file(elsewhere.path() / "ca.pem", server_->options.extra_ca_pem);
      args.push_back(test_support::utf8(elsewhere.path() / "ca.pem"));
    }
    return args;
  }

  static std::vector<PatchProgress> concat(std::initializer_list<std::vector<PatchProgress>> parts) {
    std::vector<PatchProgress> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  std::optional<test::PatchServer> server_;
  test_support::TempDir dir_;
  std::string root_ = [this] {
    auto u8 = dir_.path().u8string();
    return std::string(u8.begin(), u8.end());
  }();
  std::vector<PatchProgress> reports_;
};

TEST_F(InstallTest, AnEmptyChannelListDoesNothing) {
  ASSERT_TRUE(install({}));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(InstallTest, AMissingFolderGetsEveryFileAndNoDeletion) {
  File a{"a.txt", "alpha"}, b{"data/global/b.mpq", "beta"}, old{"old.dll", "x", true};
  root_ += "/new/Diablo II";
  ASSERT_TRUE(install({publish("base", "Base", {a, b, old})}));
  EXPECT_EQ(reports_,
            concat({{report("Base", {2, 0})}, downloaded("Base", a), downloaded("Base", b), {done("Base")}}));
  EXPECT_EQ(content("new/Diablo II/data/global/b.mpq"), "beta");
}

TEST_F(InstallTest, AFailedFetchEndsTheInstallBeforeAnythingChanges) {
  File a{"a.txt", "alpha"};
  auto first = publish("base", "Base", {a});
  auto missing = url("/absent.json");
  auto result = install({first, missing});
  ASSERT_FALSE(result);
  EXPECT_EQ(to_string(result.error()),
            "patch error: http error fetching " + missing + ": " + missing + ": status code 404");
  EXPECT_TRUE(reports_.empty());
  EXPECT_FALSE(present("a.txt"));
  EXPECT_EQ(requests("/base/files/a.txt"), 0);
}

TEST_F(InstallTest, AComparisonFailureIsAnIoErrorWithoutReports) {
  put("a.txt/inside", "a folder where a file should be");
  auto result = install({publish("base", "Base", {{"a.txt", "alpha"}})});
  ASSERT_FALSE(result);
  EXPECT_THAT(to_string(result.error()), testing::StartsWith("io error: hashing "));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(InstallTest, ADeletionIsPlannedOncePerPathText) {
  put("x.dll", "old");
  put("a/b", "old");
  File x{"x.dll", "", true};
  auto first = publish("one", "One", {x, x, {"a/b", "", true}, {"/a/b", "", true}});
  auto second = publish("two", "Two", {x});  // only an already planned deletion: no run
  ASSERT_TRUE(install({first, second}));
  EXPECT_EQ(reports_,
            (std::vector<PatchProgress>{report("One", {0, 3}), deleted("One", "x.dll"), deleted("One", "a/b"),
                                        deleted("One", "/a/b"), done("One")}));
  EXPECT_FALSE(present("x.dll"));
  EXPECT_FALSE(present("a/b"));
}

TEST_F(InstallTest, ChannelsApplyInOrderEachInItsOwnRun) {
  File one{"shared.txt", "from one"}, two{"shared.txt", "from two"}, gone{"gone.txt", "new"};
  File gone_deprecated{"gone.txt", "", true}, never{"never.txt", "kept"},
      never_deprecated{"never.txt", "", true};
  put("gone.txt", "present when compared");
  auto first = publish("one", "Same", {one, gone, never});
  auto second = publish("two", "Same", {two, gone_deprecated, never_deprecated});
  ASSERT_TRUE(install({first, second}));
  EXPECT_EQ(reports_, concat({{report("Same", {3, 0})},
                              downloaded("Same", one),
                              downloaded("Same", gone),
                              downloaded("Same", never),
                              {done("Same")},
                              {report("Same", {1, 1})},
                              downloaded("Same", two),
                              {deleted("Same", "gone.txt"), done("Same")}}));
  EXPECT_EQ(content("shared.txt"), "from two") << "the last channel's download stays";
  EXPECT_FALSE(present("gone.txt")) << "downloaded, then deleted by the later channel";
  EXPECT_EQ(content("never.txt"), "kept") << "absent when compared, so the later deletion was not planned";
}

TEST_F(InstallTest, ASecondInstallFinishesWhatAFailedOneLeft) {
  File a{"a.txt", "alpha"}, b{"b.txt", "beta"};
  auto url = publish("base", "Base", {a, b});
  serve("/base/files/b.txt", "corrupted");
  auto failed = install({url});
  ASSERT_FALSE(failed);
  EXPECT_EQ(to_string(failed.error()), "patch error: hash mismatch for b.txt: manifest says " +
                                           sha256("beta") + ", downloaded file hashes to " +
                                           sha256("corrupted"));
  EXPECT_EQ(reports_.back(), (PatchProgress{"Base", {PatchEvent::Download{"b.txt", 9, 4}}})) << "no Done";

  serve("/base/files/b.txt", "beta");
  reports_.clear();
  ASSERT_TRUE(install({url}));
  EXPECT_EQ(reports_, concat({{report("Base", {1, 0})}, downloaded("Base", b), {done("Base")}}));
  EXPECT_EQ(requests("/base/files/a.txt"), 1);
  EXPECT_EQ(content("b.txt"), "beta");
}

TEST_F(InstallTest, ASecondInstallOnTheSameFolderWaitsAndFindsNothingToDo) {
  File a{"a.txt", "alpha"};
  auto url = publish("base", "Base", {a});
  serve("/base/files/a.txt", a.content, std::chrono::milliseconds(400));
  std::atomic<bool> downloading = false;
  std::expected<void, LauncherError> first_result;
  std::thread first([&] {
    first_result = install_patches(
        std::vector{url}, root_,
        [&](PatchProgress progress) {
          if (std::holds_alternative<PatchEvent::DownloadStart>(progress.event.value)) downloading = true;
        },
        server_->options);
  });
  while (!downloading) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto same_folder = root_ + "/./";
  std::vector<PatchProgress> second_reports;
  auto second = install_patches(
      std::vector{url}, same_folder,
      [&](PatchProgress progress) { second_reports.push_back(std::move(progress)); }, server_->options);
  first.join();
  ASSERT_TRUE(first_result);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second_reports.empty()) << "compared after the first install had finished";
  EXPECT_EQ(requests("/base/files/a.txt"), 1);
  EXPECT_EQ(requests("/base.json"), 2);
}

// What killed or closed installs left beside the manifest's files goes with the next install, also
// one that finds nothing to change; nothing else in the folder is touched, the plain temporary
// names included.
TEST_F(InstallTest, AnInstallRemovesWhatInterruptedOnesLeftBesideTheManifestsFiles) {
  const std::vector<File> files{{"a.txt", "alpha"}, {"data/b.mpq", "beta"}, {"old.dll", "", true},
                                {"c.txt", "gamma"}, {"c.txt.tmp", "a file of the game's own"}};
  for (const auto& file : files) {
    if (!file.deprecated) put(file.path, file.content);
  }
  struct Left {
    const char* name;
    bool removed;
  };
  const Left left[] = {
      {"a.txt.tmp.0123456789abcdef", true},
      {"a.txt.tmp", false},  // the plain name: others use such names (see below)
      {"data/b.mpq.tmp.fedcba9876543210", true},
      {"old.dll.tmp.00000000000000aa", true},  // of a file deprecated since
      {"a.txt.tmp.0123456789abcde", false},    // no name an install makes
      {"a.txt.tmp.0123456789abcdeg", false},
      {"a.txt.tmp.0123456789abcdef.bak", false},
      {"notes.txt.tmp.0123456789abcdef", false},  // beside no file of the manifest
      {"data/a.txt.tmp.0123456789abcdef", false},
      {"a.txt.tmp.1111111111111111/inside", false},  // in a folder at such a name
  };
  for (const auto& l : left) put(l.name, "partial");

  ASSERT_TRUE(install({publish("base", "Base", files)}));
  EXPECT_TRUE(reports_.empty()) << "up to date";
  for (const auto& l : left) EXPECT_EQ(present(l.name), !l.removed) << l.name;
  EXPECT_EQ(content("c.txt.tmp"), "a file of the game's own");
  EXPECT_FALSE(present(std::string(detail::install_lock_name)));
}

// Holds the rest of a server's answer until opened; opened at the latest when it goes, so that no
// server thread waits on a test that failed.
class Gate {
 public:
  ~Gate() { open(); }
  void open() {
    std::call_once(once_, [this] { opened_.set_value(); });
  }
  void wait() const { (void)future_.wait_for(60s); }

 private:
  std::promise<void> opened_;
  std::shared_future<void> future_ = opened_.get_future().share();
  std::once_flag once_;
};

// Installs of other launchers run as processes of their own. One killed mid-download leaves its
// partial file, which the next install removes; while that one downloads, an install here fails
// busy once its patience has passed and touches nothing of it; the folder ends holding exactly the
// manifest's file.
TEST_F(InstallTest, AnInstallOfAnotherProcessIsNeverDisturbedAndLeavesNothingBehind) {
  const std::string body = big_body();
  const std::size_t first_part = 1000;
  std::atomic<int> answered = 0;
  std::optional<http_testing::RawServer> files;
  Gate resume;  // opened before the server stops
  auto raw = http_testing::RawServer::start([&](std::string_view) {
    http_testing::RawReply reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\n\r\n" + body.substr(0, first_part)};
    if (answered++ == 0) {
      reply.hold_open = true;  // until its install is killed
    } else {
      reply.after_bytes = [&resume] { resume.wait(); };
      reply.trickle = body.substr(first_part);
    }
    return reply;
  });
  ASSERT_TRUE(raw) << raw.error();
  files.emplace(std::move(*raw));
  const File big{"data/big.mpq", body};
  const auto manifest = publish("base", "Base", {big}, files->url("/files/"));
  test_support::TempDir elsewhere;
  const auto args = helper_args(manifest, root_, elsewhere);
  auto temporaries = [this] {
    std::set<std::string> found;
    for (const auto& name : listing()) {
      if (name.starts_with("data/big.mpq.tmp.")) found.insert(name);
    }
    return found;
  };

  std::set<std::string> stale;
  {
    test_support::Process killed(INSTALL_HELPER_PATH, args);
    ASSERT_TRUE(test_support::eventually([&] { return !(stale = temporaries()).empty(); }, 30s));
    killed.kill();
  }
  test_support::Process next(INSTALL_HELPER_PATH, args);
  ASSERT_TRUE(test_support::eventually(
      [&] {
        auto now = temporaries();
        return std::ranges::any_of(now, [&](const std::string& name) { return !stale.contains(name); });
      },
      30s));
  // Once its file is there, the next install waits on the held answer and the folder stays as it is
  // until `resume`: read again now, the figure is not one taken while the old file was going.
  const std::set<std::string> live = temporaries();
  EXPECT_EQ(live.size(), 1u) << "the killed install's file was removed first";

  auto busy = install({manifest});
  ASSERT_FALSE(busy);
  EXPECT_EQ(to_string(busy.error()), "another launcher is patching " + root_ + "; try again later");
  EXPECT_EQ(temporaries(), live) << "the live download is left alone";

  resume.open();
  EXPECT_EQ(next.wait(60s), 0);
  EXPECT_EQ(listing(), (std::set<std::string>{"data", "data/big.mpq"}));
  EXPECT_EQ(content("data/big.mpq"), body);
}

// Another launcher's install into a folder that is not there yet makes the folder and locks it
// before its first download: an install here, finding its temporary, is busy and leaves it be.
// (Installing unlocked, that one would have lost its temporary to this one's sweep.)
TEST_F(InstallTest, AnInstallOfAnotherProcessIntoAMissingFolderHoldsItsLockFromTheFirstWrite) {
  const std::string body = big_body();
  const std::size_t first_part = 1000;
  std::optional<http_testing::RawServer> files;
  Gate resume;  // opened before the server stops
  auto raw = http_testing::RawServer::start([&](std::string_view) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return http_testing::RawReply{.bytes = head + body.substr(0, first_part),
                                  .trickle = body.substr(first_part),
                                  .after_bytes = [&resume] { resume.wait(); }};
  });
  ASSERT_TRUE(raw) << raw.error();
  files.emplace(std::move(*raw));
  const File big{"data/big.mpq", body};
  const auto theirs = publish("base", "Base", {big}, files->url("/files/"));
  // The same file, served whole from the other server: the held one answers one connection at a
  // time, and an install let in here would otherwise wait behind theirs.
  const auto ours = publish("here", "Base", {big});
  const std::string folder = root_ + "/game";
  test_support::TempDir elsewhere;
  test_support::Process other(INSTALL_HELPER_PATH, helper_args(theirs, folder, elsewhere));
  std::set<std::string> live;
  ASSERT_TRUE(test_support::eventually(
      [&] {
        live.clear();
        for (const auto& name : listing()) {
          if (name.starts_with("game/data/big.mpq.tmp.")) live.insert(name);
        }
        return !live.empty();
      },
      30s));

  auto busy = install({ours}, folder);
  EXPECT_EQ(busy ? "installed" : to_string(busy.error()),
            "another launcher is patching " + folder + "; try again later");
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(requests("/here/files/data/big.mpq"), 0);
  for (const auto& name : live) EXPECT_TRUE(present(name)) << name << ": the live download is left alone";

  resume.open();
  EXPECT_EQ(other.wait(60s), 0);
  EXPECT_EQ(listing(), (std::set<std::string>{"game", "game/data", "game/data/big.mpq"}));
  EXPECT_EQ(content("game/data/big.mpq"), body);
}

// The plain `temp_path` of a manifest's file is no name an install makes: another program's file
// there stays beside an up-to-date file. Only a file the run downloads loses it, as its download
// begins (`apply_download`).
TEST_F(InstallTest, APlainTemporaryNameStaysUnlessItsFileIsDownloaded) {
  const File game{"Game.exe", "the game"}, options{"options.ini", "[video]"}, b{"data/b.mpq", "beta"};
  put(game.path, game.content);
  put(options.path, options.content);
  put("Game.exe.tmp", "another program's");
  put("options.ini.tmp", "an editor's backup");
  put("data/b.mpq.tmp", "an earlier version's download");
  ASSERT_TRUE(install({publish("base", "Base", {game, options, b})}));
  EXPECT_EQ(reports_, concat({{report("Base", {1, 0})}, downloaded("Base", b), {done("Base")}}));
  EXPECT_EQ(content("Game.exe.tmp"), "another program's");
  EXPECT_EQ(content("options.ini.tmp"), "an editor's backup");
  EXPECT_FALSE(present("data/b.mpq.tmp"));
  EXPECT_EQ(content("data/b.mpq"), "beta");
}

// The install folder's lock where it cannot be had. The private mount namespace of the read-only
// cases is entered before the server starts its threads.
class InstallLockTest : public InstallTest {
 protected:
  void SetUp() override {
    (void)test_support::ReadOnlyMount::prepare();  // where it cannot, those cases are skipped
    InstallTest::SetUp();
  }
};

// Where the install folder's lock cannot be had, an install ends as it would without one: its
// outcome and reports are its steps' own, and no lock file stays. It leaves out the sweep then: a
// live install's temporaries look the same as stale ones. Another user's lock file left behind is
// locked through reading, and that install sweeps. A missing folder is made for the lock only when
// a file is to be downloaded into it; one that cannot be made fails the first download.
TEST_F(InstallLockTest, WhereTheLockCannotBeHadAnInstallEndsAsWithoutIt) {
  using Held = std::shared_ptr<void>;  // what stands in the lock's way, for the run
  using Make = std::function<std::expected<Held, std::string>(const fs::path&)>;
  const File a{"a.txt", "alpha"}, old{"old.dll", "", true}, b{"data/b.mpq", "beta"};
  const std::string stale = "game/a.txt.tmp.0123456789abcdef";
  const std::string lock_file = "game/" + std::string(detail::install_lock_name);
  const auto up_to_date = [&] {
    put("game/a.txt", a.content);
    put(stale, "a partial download");
  };
  const auto with_lock_file = [&] {
    up_to_date();
    put(lock_file, "");
  };
  const auto file_for_folder = [this] { put("game", "a file where the folder should be"); };
  const Make no_locks = [](const fs::path&) -> std::expected<Held, std::string> {
    return std::make_shared<base::testing::LocksUnsupported>();
  };
  const Make read_only = [](const fs::path& folder) -> std::expected<Held, std::string> {
    auto mount = test_support::ReadOnlyMount::make(folder);
    if (!mount) return std::unexpected(mount.error());
    return std::make_shared<test_support::ReadOnlyMount>(std::move(*mount));
  };
  const std::set<std::string> game{"game", "game/a.txt", stale};
  const auto new_folder_reports = concat({{report("Base", {1, 0})}, downloaded("Base", b), {done("Base")}});
  const std::set<std::string> new_folder{"missing", "missing/game", "missing/game/data",
                                         "missing/game/data/b.mpq"};
  const auto parent = [this] { fs::create_directory(dir_.path() / "parent"); };
  struct Row {
    const char* name;
    std::string folder;           // the install folder, in the test's folder
    std::function<void()> files;  // what is there
    std::string in_the_way;       // where `make` acts, in the test's folder
    Make make;                    // none: nothing more in the way
    std::vector<File> manifest;
    std::vector<PatchProgress> reports;
    std::optional<std::string> fails_at;  // a step's `Io` failure at this path, or success
    std::set<std::string> after;          // the test's folder afterwards
  };
  // The rows that may not be made here come last: the test is skipped at the first of them.
  const Row rows[] = {
      {"no locks, up to date", "game", up_to_date, "", no_locks, {a}, {}, {}, game},
      {"no locks, a file to download", "game", up_to_date, "", no_locks, {a, b},
       concat({{report("Base", {1, 0})}, downloaded("Base", b), {done("Base")}}), {},
       {"game", "game/a.txt", stale, "game/data", "game/data/b.mpq"}},
      {"the folder missing, up to date", "missing/game", [] {}, "", {}, {old}, {}, {}, {}},
      {"the folder missing, a file to download", "missing/game", [] {}, "", {}, {b}, new_folder_reports, {},
       new_folder},
      {"no locks, the folder missing, a file to download", "missing/game", [] {}, "", no_locks, {b},
       new_folder_reports, {}, new_folder},
      {"a file in place of the folder, up to date", "game", file_for_folder, "", {}, {old}, {}, {}, {"game"}},
      {"a file in place of the folder, a file to download", "game", file_for_folder, "", {}, {b},
       {report("Base", {1, 0})}, "game/data", {"game"}},
      {"another user's lock file, up to date", "game", with_lock_file, lock_file, test_support::unwritable, {a},
       {}, {}, {"game", "game/a.txt", lock_file}},
      {"a read-only folder, up to date", "game", up_to_date, "game", read_only, {a}, {}, {}, game},
      {"a read-only parent, the folder missing, a file to download", "parent/game", parent, "parent",
       read_only, {b}, {report("Base", {1, 0})}, "parent/game/data", {"parent"}},
  };
  const std::string test_folder = root_;
  int published = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    reports_.clear();
    row.files();
    const auto url = publish("row" + std::to_string(++published), "Base", row.manifest);
    root_ = test_folder + "/" + row.folder;
    Held held;
    if (row.make) {
      auto made = row.make(dir_.path() / base::path_from_text(row.in_the_way));
      if (!made) GTEST_SKIP() << row.name << ": cannot be made here: " << made.error();
      held = std::move(*made);
    }
    auto result = install({url});
    if (row.fails_at) {
      ASSERT_FALSE(result);
      const auto* patch = std::get_if<LauncherError::Patch>(&result.error().value);
      ASSERT_NE(patch, nullptr) << to_string(result.error());
      const auto* io = std::get_if<patcher::PatchError::Io>(&patch->error.value);
      ASSERT_NE(io, nullptr) << to_string(result.error());
      EXPECT_EQ(io->path.lexically_normal(), (dir_.path() / base::path_from_text(*row.fails_at)).lexically_normal());
    } else {
      EXPECT_TRUE(result) << to_string(result.error());
    }
    EXPECT_EQ(reports_, row.reports);
    EXPECT_EQ(listing(), row.after);
  }
  root_ = test_folder;
}

// Another launcher that is ending (here: letting go 1 s after it took the lock, by its own clock)
// is waited for; one that keeps the lock past `ending_holder_patience` makes the folder busy, the
// install having reported and touched nothing.
TEST_F(InstallTest, AnotherLauncherThatIsEndingIsWaitedForOneThatKeepsTheLockMakesTheFolderBusy) {
  const File a{"a.txt", "alpha"}, b{"b.txt", "beta"};
  test_support::TempDir signals;
  const auto ready = signals.path() / "ready";
  {
    const auto url = publish("one", "Base", {a});
    test_support::Process ending(INSTALL_LOCK_HOLDER_PATH, {root_, test_support::utf8(ready), "1000"});
    ASSERT_TRUE(test_support::eventually([&] { return fs::exists(ready); }, 30s));
    bool after_letting_go = false;
    auto installed = install_patches(
        std::vector{url}, root_,
        [&](PatchProgress progress) {
          if (reports_.empty()) after_letting_go = fs::exists(signals.path() / "ready.letting-go");
          reports_.push_back(std::move(progress));
        },
        server_->options);
    ASSERT_TRUE(installed) << to_string(installed.error());
    EXPECT_TRUE(after_letting_go) << "the install began once the other launcher had let go";
    EXPECT_EQ(reports_, concat({{report("Base", {1, 0})}, downloaded("Base", a), {done("Base")}}));
    EXPECT_EQ(ending.wait(30s), 0);
  }
  fs::remove(ready);
  reports_.clear();
  const auto url = publish("two", "Base", {b});
  test_support::Process keeping(INSTALL_LOCK_HOLDER_PATH, {root_, test_support::utf8(ready)});
  ASSERT_TRUE(test_support::eventually([&] { return fs::exists(ready); }, 30s));
  const auto began = std::chrono::steady_clock::now();
  auto busy = install({url});
  const auto waited = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(busy);
  EXPECT_EQ(to_string(busy.error()), "another launcher is patching " + root_ + "; try again later");
  EXPECT_GE(waited, base::FileLock::ending_holder_patience) << "waited for the other launcher first";
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(requests("/two/files/b.txt"), 0);
  EXPECT_FALSE(present("b.txt"));
}

}  // namespace
}  // namespace launcher_core

#include "launcher_core/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "folder_lock.h"
#include "http_testing/raw_server.h"
#include "patch_server.h"
#include "patcher/sha256.h"
#include "test_support/process.h"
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
  // Everything in the install folder, '/' between names.
  [[nodiscard]] std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
      names.insert(fs::relative(entry.path(), dir_.path()).generic_string());
    return names;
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
// one that finds nothing to change; nothing else in the folder is touched.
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
      {"a.txt.tmp", true},  // the name of an earlier version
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
// partial file, which the next install removes; while that one downloads, an install here fails at
// once and touches nothing of it; the folder ends holding exactly the manifest's file.
TEST_F(InstallTest, AnInstallOfAnotherProcessIsNeverDisturbedAndLeavesNothingBehind) {
  std::string body;
  for (int i = 0; i < 4000; ++i) body += static_cast<char>('a' + i % 26);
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
  std::vector<std::string> args{manifest, root_};
  if (!server_->options.extra_ca_pem.empty()) {
    test_support::write_file(elsewhere.path() / "ca.pem", server_->options.extra_ca_pem);
    args.push_back(test_support::utf8(elsewhere.path() / "ca.pem"));
  }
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
  std::set<std::string> live;
  ASSERT_TRUE(test_support::eventually(
      [&] {
        live = temporaries();
        return !live.empty() && live != stale;
      },
      30s));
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

}  // namespace
}  // namespace launcher_core

#include "launcher_core/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "patch_server.h"
#include "patcher/sha256.h"
#include "test_support/temp_dir.h"

namespace launcher_core {
namespace {

namespace fs = std::filesystem;
using patcher::PatchEvent;
using patcher::PatchProgress;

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
  // Publishes a manifest with `files` under /{name}.json and their contents under /{name}/files/.
  std::string publish(const std::string& name, const std::string& channel, const std::vector<File>& files) {
    std::string entries;
    for (const auto& file : files) {
      if (!entries.empty()) entries += ',';
      entries += R"({"path":")" + file.path + R"(","hash":")" + sha256(file.content) + R"(","size":)" +
                 std::to_string(file.content.size()) + R"(,"deprecated":)" +
                 (file.deprecated ? "true" : "false") + "}";
      serve("/" + name + "/files/" + file.path, file.content);
    }
    serve("/" + name + ".json", R"({"manifest_version":1,"channel":")" + channel +
                                    R"(","generated_at":"now","hash_algo":"sha256","base_url":")" +
                                    url("/" + name + "/files/") + R"(","files":[)" + entries + "]}");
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

}  // namespace
}  // namespace launcher_core

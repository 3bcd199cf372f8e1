#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/diff_manifest.h"
#include "patcher/sha256.h"
#include "support.h"

namespace patcher {
namespace {

using testing::TempDir;

const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string abc_digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

DiffEntry download(const ManifestFile& file) {
  return {DiffEntry::Download{file.path, file.hash, file.size, file.ignore_hash}};
}
DiffEntry deletion(std::string path) { return {DiffEntry::Delete{std::move(path)}}; }

TEST(Sha256File, DigestsWholeFilesInPieces) {
  TempDir dir;
  dir.write("empty", "");
  dir.write("abc", "abc");
  std::string big(200'000, 'x');
  dir.write("big", big);
  Sha256 whole;
  whole.update(big);

  EXPECT_EQ(sha256_file(dir / "empty"), empty_digest);
  EXPECT_EQ(sha256_file(dir / "abc"), abc_digest);
  EXPECT_EQ(sha256_file(dir / "big"), whole.finish_hex());
  auto missing = sha256_file(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, base::ErrorKind::NotFound);
}

class DiffManifest : public ::testing::Test {
 protected:
  TempDir dir;
  std::expected<std::vector<DiffEntry>, base::IoError> diff(const std::vector<ManifestFile>& files) {
    return diff_manifest(files, dir.text());
  }
};

TEST_F(DiffManifest, PlansDownloadsThenDeletionsInManifestOrder) {
  dir.write("good", "abc");
  dir.write("changed", "abd");
  dir.write("any", "whatever");
  dir.write("old/a", "a");
  dir.write("sub/deep", "abc");
  const ManifestFile good{"good", abc_digest, 3};
  const ManifestFile changed{"changed", abc_digest, 3};
  const ManifestFile upper_hash{"good", upper(abc_digest), 3};
  const ManifestFile missing{"data/missing.mpq", abc_digest, 3};
  const ManifestFile ignored_present{"any", abc_digest, 1, true};
  const ManifestFile ignored_missing{"gone", abc_digest, 1, true};
  const ManifestFile old_present{"old/a", abc_digest, 1, false, true};
  const ManifestFile old_missing{"old/b", abc_digest, 1, true, true};
  const ManifestFile leading_slash{"/sub\\deep", abc_digest, 3};

  struct Case {
    const char* name;
    std::vector<ManifestFile> files;
    std::vector<DiffEntry> plan;
  };
  const Case cases[] = {
      {"empty manifest", {}, {}},
      {"up to date", {good, ignored_present, old_missing, leading_slash}, {}},
      {"one byte changed", {changed}, {download(changed)}},
      {"upper-case hash never matches", {upper_hash}, {download(upper_hash)}},
      {"ignore_hash missing", {ignored_missing}, {download(ignored_missing)}},
      {"deleted, missing, changed", {old_present, missing, changed},
       {download(missing), download(changed), deletion("old/a")}},
      {"same path twice", {changed, {"changed", abc_digest, 3, false, true}, changed},
       {download(changed), download(changed), deletion("changed")}},
  };
  for (const Case& c : cases) {
    auto plan = diff(c.files);
    ASSERT_TRUE(plan) << c.name << ": " << base::to_string(plan.error());
    EXPECT_EQ(*plan, c.plan) << c.name;
  }
}

TEST_F(DiffManifest, FolderCountsAsPresent) {
  std::filesystem::create_directories(dir / "data" / "folder");
  auto plan = diff({{"data/folder", abc_digest, 0, true}, {"data", abc_digest, 0, false, true}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(*plan, (std::vector<DiffEntry>{deletion("data")}));
}

TEST_F(DiffManifest, FailsWhenAPresentFileCannotBeHashed) {
  std::filesystem::create_directories(dir / "data");
  dir.write("locked.mpq", "abc");
  testing::FileLock lock(dir / "locked.mpq");

  std::vector<std::pair<std::string, bool>> paths = {{"data", true}, {"locked.mpq", lock.effective()}};
  for (auto [path, applies] : paths) {
    if (!applies) continue;  // permissions do not lock a file away from root
    auto local = *local_path(dir.text(), path);
    auto cause = sha256_file(local);
    ASSERT_FALSE(cause);
    auto plan = diff({{"missing", abc_digest, 1}, {path, abc_digest, 3}});
    ASSERT_FALSE(plan) << path;
    EXPECT_EQ(plan.error().kind, cause.error().kind) << path;
    EXPECT_EQ(base::to_string(plan.error()), "hashing " + testing::utf8(local) +
                                                 ": " + base::to_string(cause.error()));
    if (testing::on_windows) {
      EXPECT_EQ(plan.error().kind, base::ErrorKind::PermissionDenied) << path;
    }
  }
}

TEST_F(DiffManifest, RejectsPathsThatLeaveTheFolder) {
  for (std::string path : {"sub/../../x", "..\\x", "C:/x"}) {
    for (bool deprecated : {false, true}) {
      auto plan = diff({{"missing", abc_digest, 1}, {path, abc_digest, 1, false, deprecated}});
      ASSERT_FALSE(plan) << path;
      EXPECT_EQ(plan.error().kind, base::ErrorKind::InvalidInput);
      EXPECT_TRUE(base::to_string(plan.error()).ends_with(path));
    }
  }
}

}  // namespace
}  // namespace patcher

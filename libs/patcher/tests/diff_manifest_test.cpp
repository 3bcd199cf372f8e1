/*
 * Tests diff_manifest, which compares manifest entries with the files under a folder and plans
 * downloads and deletions. Also tests sha256_file, which hashes the present files. Entries are
 * written as ManifestFile with path, hash, size, ignore_hash, and a fifth value that marks a
 * deprecated entry. The expected plans are built from the same entries by download and deletion.
 * Cases cover which entries lead to a download or a deletion, plan order, folders, files that
 * cannot be hashed, paths outside the folder, and whether a thread pool matches one thread.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/diff_manifest.h"
#include "patcher/sha256.h"
#include "support.h"

namespace patcher {
namespace {

using testing::TempDir;

// Expected digests of an empty file and of "abc"; the first test checks them against sha256_file.
const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string abc_digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A planned download carries the entry's path, hash, size and ignore_hash unchanged.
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
  // 200000 bytes take more than one 64 KiB read, so sha256_file must chain its pieces to match
  // this one-shot digest.
  whole.update(big);

  EXPECT_EQ(sha256_file(dir / "empty"), empty_digest);
  EXPECT_EQ(sha256_file(dir / "abc"), abc_digest);
  EXPECT_EQ(sha256_file(dir / "big"), whole.finish_hex());
  auto missing = sha256_file(dir / "missing");
  ASSERT_FALSE(missing);
  // A missing file fails with NotFound instead of giving a digest.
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
  // ignored_present exists with ignore_hash set, so its different content is not downloaded;
  // ignored_missing is absent, so it is downloaded.
  const ManifestFile ignored_present{"any", abc_digest, 1, true};
  const ManifestFile ignored_missing{"gone", abc_digest, 1, true};
  // Deprecated entries: old_present exists and is deleted, while old_missing is absent and needs
  // nothing.
  const ManifestFile old_present{"old/a", abc_digest, 1, false, true};
  const ManifestFile old_missing{"old/b", abc_digest, 1, true, true};
  // The leading slash and the backslash still name sub/deep, which holds "abc", so nothing is
  // planned.
  const ManifestFile leading_slash{"/sub\\deep", abc_digest, 3};

  struct Case {
    const char* name;
    std::vector<ManifestFile> files;
    std::vector<DiffEntry> plan;
  };
  // Plans list downloads in manifest order, then deletions, so the deletion listed first in
  // "deleted, missing, changed" comes last. Repeated paths are not merged: "changed" yields two
  // downloads and a deletion.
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
  // The folder data/folder counts as present, so its ignore_hash entry needs no download. The
  // deprecated entry "data" is planned for deletion although it is a folder.
  auto plan = diff({{"data/folder", abc_digest, 0, true}, {"data", abc_digest, 0, false, true}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(*plan, (std::vector<DiffEntry>{deletion("data")}));
}

TEST_F(DiffManifest, FailsWhenAPresentFileCannotBeHashed) {
  std::filesystem::create_directories(dir / "data");
  dir.write("locked.mpq", "abc");
  testing::FileLock lock(dir / "locked.mpq");

  // "data" is a folder; the locked file can be read only where the lock does not take effect.
  std::vector<std::pair<std::string, bool>> paths = {{"data", true}, {"locked.mpq", lock.effective()}};
  for (auto [path, applies] : paths) {
    if (!applies) continue;  // permissions do not lock a file away from root
    auto local = *local_path(dir.text(), path);
    auto cause = sha256_file(local);
    ASSERT_FALSE(cause);
    // The entry for "missing" comes first, so a download already planned does not hide the
    // failure.
    auto plan = diff({{"missing", abc_digest, 1}, {path, abc_digest, 3}});
    ASSERT_FALSE(plan) << path;
    // The plan fails with the cause's kind, and its text is "hashing", the local path, then the
    // cause's text.
    EXPECT_EQ(plan.error().kind, cause.error().kind) << path;
    EXPECT_EQ(base::to_string(plan.error()), "hashing " + testing::utf8(local) +
                                                 ": " + base::to_string(cause.error()));
    if (testing::on_windows) {
      // On Windows both cases fail with PermissionDenied.
      EXPECT_EQ(plan.error().kind, base::ErrorKind::PermissionDenied) << path;
    }
  }
}

// The plan or the error, as one comparable text.
std::string outcome(const std::expected<std::vector<DiffEntry>, base::IoError>& result) {
  // Errors show their kind as a number and their text, so two outcomes match only if both agree.
  if (!result) return "error " + std::to_string(int(result.error().kind)) + ": " + base::to_string(result.error());
  std::string text;
  for (const DiffEntry& entry : *result) {
    if (auto* d = std::get_if<DiffEntry::Download>(&entry.change)) text += "download " + d->path + "\n";
    if (auto* d = std::get_if<DiffEntry::Delete>(&entry.change)) text += "delete " + d->path + "\n";
  }
  return text;
}

// Hashing on a pool gives what hashing one file after another gives: the same plan in the same
// order, and of several failures the first in manifest order, although big files early in the
// manifest keep some threads busy while others reach later failures first.
TEST_F(DiffManifest, ThePoolPlansAndFailsAsOneThreadDoes) {
  // Four 4 MiB files lead every manifest, keeping pool threads busy while other threads go on to
  // later entries.
  const std::string big(4 << 20, 'b');
  Sha256 big_digest;
  big_digest.update(big);
  const std::string big_hash = big_digest.finish_hex();
  std::vector<ManifestFile> bigs, goods;
  for (int i = 0; i < 4; ++i) {
    dir.write("big" + std::to_string(i), big);
    bigs.push_back({"big" + std::to_string(i), big_hash, big.size()});
  }
  for (int i = 0; i < 12; ++i) {
    dir.write("good" + std::to_string(i), "abc");
    dir.write("changed" + std::to_string(i), "abd");
    goods.push_back({"good" + std::to_string(i), abc_digest, 3});
  }
  std::filesystem::create_directories(dir / "unreadable1");  // a folder cannot be hashed
  std::filesystem::create_directories(dir / "unreadable2");
  dir.write("ignored", "anything");
  dir.write("old", "x");
  const ManifestFile unreadable1{"unreadable1", abc_digest, 3};
  const ManifestFile unreadable2{"unreadable2", abc_digest, 3};
  const ManifestFile ignored{"ignored", abc_digest, 3, true};
  const ManifestFile missing{"missing", abc_digest, 3};
  const ManifestFile old{"old", abc_digest, 1, false, true};
  const ManifestFile outside{"../x", abc_digest, 3};
  const ManifestFile outside_old{"C:/x", abc_digest, 3, false, true};
  auto changed = [](int i) { return ManifestFile{"changed" + std::to_string(i), abc_digest, 3}; };
  auto mix = [&](std::vector<ManifestFile> files) {
    std::vector<ManifestFile> all = bigs;
    // mix adds the twelve good files, a changed entry after each of good0, good3, good6 and good9,
    // then the case's own entries.
    for (int i = 0; i < 12; ++i) {
      all.push_back(goods[i]);
      if (i % 3 == 0) all.push_back(changed(i));
    }
    all.insert(all.end(), files.begin(), files.end());
    return all;
  };

  struct Case {
    const char* name;
    std::vector<ManifestFile> files;
    std::string expected;  // the plan's text, or the start of the error's text after its kind
  };
  // The first case expects downloads of changed0, 3, 6 and 9 from mix, then missing and changed1
  // in manifest order; ignored is skipped and old is deleted last.
  const Case cases[] = {
      {"missing, changed, ignored, deprecated", mix({ignored, missing, old, changed(1)}),
       "download changed0\ndownload changed3\ndownload changed6\ndownload changed9\n"
       "download missing\ndownload changed1\ndelete old\n"},
      {"two unreadable files", mix({unreadable1, changed(2), unreadable2}), "hashing " + testing::utf8(dir / "unreadable1")},
      {"the later one first in time", [&] {
         auto files = mix({unreadable2});
         // unreadable1 goes in at index 3, before big3 and so earlier in the manifest, although a
         // pool may reach unreadable2 sooner; unreadable1 must still be the one reported.
         files.insert(files.begin() + 3, unreadable1);
         return files;
       }(), "hashing " + testing::utf8(dir / "unreadable1")},
      {"unreadable before a path outside", mix({unreadable2, outside}), "hashing " + testing::utf8(dir / "unreadable2")},
      {"path outside before an unreadable file", mix({outside, unreadable2}), "manifest path"},
      {"deprecated path outside before an unreadable file", mix({outside_old, unreadable1}),
       "hashing " + testing::utf8(dir / "unreadable1")},
      {"deprecated path outside", mix({outside_old, changed(1)}), "manifest path"},
  };
  // A deprecated path outside the folder yields to a hashing failure later in the manifest, but a
  // download path outside does not.
  for (const Case& c : cases) {
    // One thread gives the reference outcome; the plan case also checks its exact text, and the
    // error cases check the text after the kind.
    std::string one_thread = outcome(diff_manifest(c.files, dir.text(), 1));
    if (c.expected.starts_with("download")) {
      EXPECT_EQ(one_thread, c.expected) << c.name;
    } else {
      EXPECT_TRUE(one_thread.starts_with("error ") && one_thread.contains(": " + c.expected)) << c.name << ": " << one_thread;
    }
    // Each thread count is tried three times, since timing varies between runs.
    for (int round = 0; round < 3; ++round) {
      for (std::size_t threads : {std::size_t(2), std::size_t(8), hash_threads()}) {
        EXPECT_EQ(outcome(diff_manifest(c.files, dir.text(), threads)), one_thread) << c.name << ", " << threads;
      }
    }
  }
}

TEST_F(DiffManifest, RejectsPathsThatLeaveTheFolder) {
  // ".." as a segment with either separator, and a segment holding a colon, are rejected for
  // downloads and deprecated entries alike.
  for (std::string path : {"sub/../../x", "..\\x", "C:/x"}) {
    for (bool deprecated : {false, true}) {
      // The valid "missing" entry comes first, so the rejection is not limited to a manifest of
      // one entry.
      auto plan = diff({{"missing", abc_digest, 1}, {path, abc_digest, 1, false, deprecated}});
      ASSERT_FALSE(plan) << path;
      EXPECT_EQ(plan.error().kind, base::ErrorKind::InvalidInput);
      // The text ends with the manifest path exactly as given, as local_path writes it.
      EXPECT_TRUE(base::to_string(plan.error()).ends_with(path));
    }
  }
}

}  // namespace
}  // namespace patcher

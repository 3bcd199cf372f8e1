/*
 * Exercises TempFile and FileLock in a fixture folder. CreateNew must refuse any entry at the
 * name. beside and create must make distinct hex-suffixed names that are either renamed over a
 * target or deleted on destruction unless released. remove_stale must delete only names of that
 * exact shape, and a lock must have one holder at a time. The fixture lists the folder's entries
 * so a test can check that nothing extra is left.
 */
#include "base/temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "base/file_lock.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class TempFileTest : public testing::Test {
 protected:
  // Lists entry names only, without recursion, so files in a subfolder never appear.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename().string());
    return found;
  }

  test_support::TempDir temp_;
  // Members are initialized in declaration order, so temp_ exists before its path is read here.
  const fs::path dir_ = temp_.path();
};

// Rewinds first because the position sits after what was just written. It reads at most 64 bytes,
// then shrinks the string to the count read, or to empty when the read fails.
std::string read_back(base::File& file) {
  EXPECT_TRUE(file.rewind());
  std::string text(64, '\0');
  auto n = file.read(text);
  EXPECT_TRUE(n);
  text.resize(n.value_or(0));
  return text;
}

// Whatever stands at the name, a file, a link to a file, a dangling link or a link to a folder,
// makes the creation fail; nothing is written through, nothing appears where a link points.
TEST_F(TempFileTest, CreateNewNeverWritesThroughWhatIsAtTheName) {
  const fs::path canary = dir_ / "canary.txt";
  const fs::path missing = dir_ / "planted.dll";
  { ASSERT_TRUE(base::File::open(canary, base::OpenMode::CreateNew)->write_all(std::string_view("canary"))); }
  fs::create_directories(dir_ / "folder");
  struct Case {
    const char* name;
    fs::path target;  // empty: a plain file at the name
    bool folder = false;
  };
  const Case cases[] = {{"file", {}}, {"link to a file", canary}, {"dangling link", missing},
                        {"link to a folder", dir_ / "folder", true}};
  for (const Case& c : cases) {
    const fs::path at = dir_ / "at";
    // Clears what the previous case left at the name; on the first pass nothing is there.
    fs::remove(at);
    std::error_code made;
    if (c.target.empty()) {
      (void)base::File::open(at, base::OpenMode::CreateNew);
    } else if (c.folder) {
      fs::create_directory_symlink(c.target, at, made);
    } else {
      fs::create_symlink(c.target, at, made);
    }
    // When links cannot be made here, the test is skipped rather than failed.
    if (made) GTEST_SKIP() << "no links here: " << made.message();
    auto opened = base::File::open(at, base::OpenMode::CreateNew);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error().kind, base::ErrorKind::AlreadyExists) << c.name;
    EXPECT_EQ(base::read_file(canary).value_or(""), "canary") << c.name;
    // The dangling link's target must still be absent, proving that CreateNew did not create the
    // file it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing))) << c.name;
    EXPECT_TRUE(fs::is_empty(dir_ / "folder")) << c.name;
  }
}

TEST_F(TempFileTest, EachFileHasANameOfItsOwnAndReplacesItsTargetOrVanishes) {
  const fs::path target = dir_ / "config.json";
  { ASSERT_TRUE(base::File::open(target, base::OpenMode::CreateNew)->write_all(std::string_view("old"))); }
  auto first = base::TempFile::beside(target);
  auto second = base::TempFile::beside(target);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->path(), second->path());
  // The name must be the target's name, a dot, 16 lowercase hex digits and .tmp, for example
  // config.json.0123456789abcdef.tmp.
  const std::regex pattern(R"(config\.json\.[0-9a-f]{16}\.tmp)");
  for (const auto* temp : {&*first, &*second}) {
    EXPECT_EQ(temp->path().parent_path(), dir_);
    EXPECT_TRUE(std::regex_match(temp->path().filename().string(), pattern)) << temp->path();
  }
  ASSERT_TRUE(first->file().write_all(std::string_view("new")));
  EXPECT_EQ(read_back(first->file()), "new");
  ASSERT_TRUE(second->file().write_all(std::string_view("abandoned")));

  ASSERT_TRUE(first->rename_over(target));
  { base::TempFile gone = std::move(*second); }  // neither renamed nor kept: deleted
  EXPECT_EQ(base::read_file(target).value_or(""), "new");
  EXPECT_EQ(names(), std::set<std::string>{"config.json"});

  auto kept = base::TempFile::create(dir_ / "setup-", ".exe");
  ASSERT_TRUE(kept);
  const fs::path kept_path = kept->path();
  EXPECT_TRUE(std::regex_match(kept_path.filename().string(), std::regex(R"(setup-[0-9a-f]{16}\.exe)")));
  // After release, the destructor keeps the file, as the check below shows.
  kept->release();
  { base::TempFile gone = std::move(*kept); }
  EXPECT_TRUE(fs::exists(kept_path));
}

// Exactly the names `create` makes go; every other entry stays, a link whatever it points to.
TEST_F(TempFileTest, RemoveStaleDeletesOnlyTheNamesCreateMakes) {
  fs::create_directories(dir_ / "sub");
  // A folder with a matching name must survive, as checked after the removal.
  fs::create_directories(dir_ / "config.json.00000000000000ff.tmp");  // a folder
  const fs::path canary = dir_ / "canary.txt";
  struct Case {
    const char* name;
    bool removed;
    const char* where = "";  // "sub/": in another folder
  };
  // A name goes only when it is exactly the prefix, 16 lowercase hex digits and the suffix. For
  // example, Game.exe.tmp.0123456789abcdef matches prefix Game.exe.tmp. with an empty suffix,
  // while the .part form has text after it.
  const Case cases[] = {
      {"config.json.0123456789abcdef.tmp", true},
      {"config.json.fedcba9876543210.tmp", true},
      {"Game.exe.tmp.0123456789abcdef", true},
      {"config.json", false},
      {"config.json.tmp", false},
      {"config.json.0123456789abcde.tmp", false},    // 15 digits
      {"config.json.0123456789abcdef0.tmp", false},  // 17 digits
      {"config.json.ABCDEF0123456789.tmp", false},   // not what is made
      {"config.json.0123456789abcdeg.tmp", false},
      {"config.json.0123456789abcdef.tmp.bak", false},
      {"xconfig.json.0123456789abcdef.tmp", false},
      {"Game.exe.tmp", false},
      {"Game.exe.tmp.0123456789abcdef.part", false},
      {"config.json.0123456789abcdef.tmp", false, "sub/"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(base::File::open(dir_ / c.where / c.name, base::OpenMode::CreateNew)) << c.name;
  }
  { ASSERT_TRUE(base::File::open(canary, base::OpenMode::CreateNew)->write_all(std::string_view("canary"))); }
  // If the first link fails, no_links is set and the second link is not tried; both link checks at
  // the end are then skipped.
  std::error_code no_links;  // then the link cases are left out
  fs::create_symlink(canary, dir_ / "config.json.aaaaaaaaaaaaaaaa.tmp", no_links);
  if (!no_links) fs::create_symlink(dir_ / "missing", dir_ / "config.json.bbbbbbbbbbbbbbbb.tmp", no_links);

  // Covers both forms: the names beside makes for config.json, and a create prefix with an empty
  // suffix.
  base::TempFile::remove_stale_beside(dir_ / "config.json");
  base::TempFile::remove_stale(dir_ / "Game.exe.tmp.", "");

  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_ / c.where / c.name), !c.removed) << c.where << c.name;
  EXPECT_TRUE(fs::is_directory(dir_ / "config.json.00000000000000ff.tmp"));
  EXPECT_EQ(base::read_file(canary).value_or(""), "canary");
  if (!no_links) {
    // Matching links stay links: they are neither followed nor deleted.
    EXPECT_TRUE(fs::is_symlink(dir_ / "config.json.aaaaaaaaaaaaaaaa.tmp"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "config.json.bbbbbbbbbbbbbbbb.tmp"));
  }
}

TEST_F(TempFileTest, AFileLockHasOneHolderAtATime) {
  const fs::path path = dir_ / "update.lock";
  // The result is either an error or an optional lock; an empty lock means another holder has it.
  auto first = base::FileLock::try_lock(path);
  ASSERT_TRUE(first) << base::to_string(first.error());
  ASSERT_TRUE(first->has_value());
  auto second = base::FileLock::try_lock(path);
  ASSERT_TRUE(second) << base::to_string(second.error());
  EXPECT_FALSE(second->has_value()) << "held by the first";
  // Resetting the optional releases the lock for the third attempt.
  first->reset();
  auto third = base::FileLock::try_lock(path);
  ASSERT_TRUE(third && third->has_value()) << "free again";
}

}  // namespace

/*
 * Tests the path helpers from apply and diff_manifest. local_path maps a manifest path under a
 * root folder and refuses any path that could leave it, temp_path names a file's temporary
 * sibling, and download_url joins a base URL and a path. Expected paths are written with '|' so
 * that one table works with either separator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "patcher/apply.h"
#include "patcher/diff_manifest.h"

namespace patcher {
namespace {

// '|' in an expected path stands for the platform's separator.
std::filesystem::path native(std::string text) {
  // Only '|' is replaced. Separators written literally in an expected path, as in "Games/a", stay
  // as they are.
  std::replace(text.begin(), text.end(), '|', char(std::filesystem::path::preferred_separator));
  return std::filesystem::path(text);
}

TEST(LocalPath, JoinsSegmentsUnderTheRoot) {
  struct Case {
    std::string root, rel, expected;
  };
  const Case cases[] = {
      {"Games", "data/global/a.mpq", "Games|data|global|a.mpq"},
      {"Games", "data//a.mpq", "Games|data|a.mpq"},
      {"Games", "data\\a.mpq", "Games|data|a.mpq"},
      {"Games", "/Game.exe", "Games|Game.exe"},
      {"Games", "\\\\Game.exe", "Games|Game.exe"},
      {"Games", "./a/./b", "Games|.|a|.|b"},
      {"Games", "data/", "Games|data|"},
      {"Games/", "a", "Games/a"},
      {"", "/a/b", "a|b"},
      {"", "..a/b..", "..a|b.."},
  };
  for (const Case& c : cases) {
    auto path = local_path(c.root, c.rel);
    ASSERT_TRUE(path) << c.rel;
    EXPECT_EQ(*path, native(c.expected)) << c.rel;
  }
}

TEST(LocalPath, RejectsPathsThatLeaveTheRoot) {
  // Every ".." segment is refused, even "a/.." which would stay under the root. So is any colon,
  // which blocks drive letters and names such as "b:c".
  for (std::string rel : {"..", "sub/../../x", "..\\x", "a/..", "C:/x", "C:x", "a/b:c"}) {
    auto path = local_path("Games", rel);
    ASSERT_FALSE(path) << rel;
    EXPECT_EQ(path.error().kind, base::ErrorKind::InvalidInput);
    EXPECT_TRUE(base::to_string(path.error()).ends_with(": " + rel)) << base::to_string(path.error());
  }
}

TEST(TempPath, AddsTmpAfterStemAndExtension) {
  struct Case {
    std::string local, expected;
  };
  const Case cases[] = {
      {"d|Game.exe", "d|Game.exe.tmp"}, {"d|a.tar.gz", "d|a.tar.gz.tmp"}, {"d|README", "d|README..tmp"},
      {"d|.hidden", "d|.hidden..tmp"},  {"d|a.", "d|a..tmp"},             {"Game.exe", "Game.exe.tmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(temp_path(native(c.local)), native(c.expected)) << c.local;
}

TEST(DownloadUrl, MeetsWithExactlyOneSlash) {
  struct Case {
    std::string base, path, expected;
  };
  const Case cases[] = {
      {"https://cdn/core", "Game.exe", "https://cdn/core/Game.exe"},
      {"https://cdn/core//", "/data/a.mpq", "https://cdn/core/data/a.mpq"},
      {"https://cdn/core/", "//a", "https://cdn/core/a"},
      {"https://cdn/core", "a//b/", "https://cdn/core/a//b/"},
      {"https://cdn/core", "my file ñ.txt", "https://cdn/core/my file ñ.txt"},
      {"", "a", "/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(download_url(c.base, c.path), c.expected) << c.base << " " << c.path;
}

}  // namespace
}  // namespace patcher

/*
 * Tests default_install_path, desktop_dirs, detect_installs and same_components against a
 * temporary profile folder. USERPROFILE points at that folder, and SystemDrive is unset unless a
 * test sets it. The results show the search order: fixed folders under SystemDrive first, then a
 * named folder under Documents, then Desktop subfolders. A path reached twice under different
 * spellings is listed once.
 */
#include "install_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "base/path_text.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test_support::ScopedEnv;
using test_support::TempDir;

// A folder counts as an install only when it has both of these files.
void make_game(const fs::path& folder) {
  test_support::write_file(folder / "Game.exe", "MZ");
  test_support::write_file(folder / "D2Client.dll", "MZ");
}

// Expected strings are assembled with the platform's separator, so the same checks hold on Windows
// and POSIX.
std::string sep() { return std::string(1, static_cast<char>(fs::path::preferred_separator)); }

class InstallPathsTest : public ::testing::Test {
 protected:
  TempDir temp;
  // Members initialize in declaration order, so profile and profile_text exist before the
  // ScopedEnv members below use them.
  fs::path profile = temp.path() / "profile";
  std::string profile_text = base::path_text(profile);
  ScopedEnv profile_env{"USERPROFILE", profile_text};
  ScopedEnv drive_env{"SystemDrive", std::nullopt};
  void SetUp() override { fs::create_directories(profile); }
};

TEST_F(InstallPathsTest, DefaultPathFallsBackFromDesktopToProfileToBareName) {
  // With no desktop folder present, the default lands directly in the profile.
  EXPECT_EQ(base::path_text(default_install_path()), profile_text + sep() + "Diablo II Vexmoor");

  fs::create_directories(profile / "OneDrive" / "Desktop");
  // The third desktop name keeps its forward slash as written.
  EXPECT_EQ(base::path_text(default_install_path()),
            profile_text + sep() + "OneDrive/Desktop" + sep() + "Diablo II Vexmoor");

  // Escritorio wins once it exists alongside OneDrive/Desktop, so it comes earlier in the fallback
  // order.
  fs::create_directories(profile / "Escritorio");
  EXPECT_EQ(base::path_text(default_install_path()),
            profile_text + sep() + "Escritorio" + sep() + "Diablo II Vexmoor");

  ScopedEnv no_profile("USERPROFILE", std::nullopt);
  // Without USERPROFILE only the bare relative name remains.
  EXPECT_EQ(base::path_text(default_install_path()), "Diablo II Vexmoor");
}

TEST_F(InstallPathsTest, DesktopDirsKeepsExistingOnesInOrder) {
  fs::create_directories(profile / "OneDrive" / "Desktop");
  // desktop_dirs checks existence, not whether the path is a folder, so the file named Desktop is
  // listed first, ahead of OneDrive/Desktop.
  test_support::write_file(profile / "Desktop", "a file counts as present");
  EXPECT_THAT(desktop_dirs(), ElementsAre(profile / "Desktop", profile / "OneDrive/Desktop"));
}

TEST_F(InstallPathsTest, NothingFoundIsEmpty) {
  // Neither an empty subfolder nor a missing profile is an error; both give an empty list.
  fs::create_directories(profile / "Desktop" / "empty");
  EXPECT_THAT(detect_installs(), IsEmpty());
  ScopedEnv no_profile("USERPROFILE", std::nullopt);
  EXPECT_THAT(detect_installs(), IsEmpty());
}

TEST_F(InstallPathsTest, DesktopSubFoldersQualifyOnlyWithBothFiles) {
  fs::path desktop = profile / "Desktop";
  // Of the real folders only good qualifies. half lacks D2Client.dll, folder-exe has a folder
  // named Game.exe, deeper is two levels down, and the desktop itself is excluded.
  make_game(desktop / "good");
  test_support::write_file(desktop / "half" / "Game.exe", "MZ");
  fs::create_directories(desktop / "folder-exe" / "Game.exe");
  test_support::write_file(desktop / "folder-exe" / "D2Client.dll", "MZ");
  make_game(desktop / "deeper" / "inner");
  test_support::write_file(desktop / "Diablo II.lnk", "shortcut");
  make_game(desktop);  // the desktop itself is never a candidate
  make_game(temp.path() / "elsewhere");
  std::error_code no_links;
  // Creating the link can fail, so linked is expected only if it was made; when made, it qualifies
  // because it leads to a full install.
  fs::create_directory_symlink(temp.path() / "elsewhere", desktop / "linked", no_links);

  std::vector<std::string> found = detect_installs();
  std::vector<std::string> expected = {base::path_text(desktop / "good")};
  if (!no_links) expected.push_back(base::path_text(desktop / "linked"));
  // Unordered, since the order of directory iteration is not fixed.
  EXPECT_THAT(found, ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(InstallPathsTest, SamePathIsReportedOnceAndDifferentPathsTwice) {
  make_game(profile / "Documents" / "Diablo II");
  make_game(profile / "Desktop" / "D2");
  fs::create_directories(profile / "OneDrive");
  std::error_code no_links;
  fs::create_directory_symlink(profile / "Desktop", profile / "OneDrive" / "Desktop", no_links);
  if (temp.path().has_root_name()) GTEST_SKIP() << "a drive letter cannot name a folder";
  // The documents folder reached first through the system drive, spelled differently.
  std::string drive = profile_text + sep() + sep() + "Documents" + sep();
  // One fixed folder under this SystemDrive is profile/Documents/<name>, spelled with a doubled
  // separator. It is reported once, in the spelling found first, and the same folder found again
  // under Documents is dropped.
  ScopedEnv drive_env_here("SystemDrive", drive);

  std::vector<std::string> expected = {drive + "Diablo II",
                                       base::path_text(profile / "Desktop" / "D2")};
  // The same install reached through the OneDrive/Desktop link has a different path, so it is
  // listed again.
  if (!no_links) expected.push_back(base::path_text(profile / "OneDrive/Desktop" / "D2"));
  EXPECT_EQ(detect_installs(), expected);
}

TEST_F(InstallPathsTest, FixedFoldersComeFirstAndNeedSystemDrive) {
  // On Windows the fixed folders hang off the drive's root; elsewhere the variable names it.
  fs::path drive = temp.path().has_root_name() ? temp.path().root_name() : temp.path() / "drive";
  fs::path root = temp.path().has_root_name() ? drive / sep() : drive;
  fs::path fixed = root / "Juegos" / "Diablo II";
  // Records whether Juegos existed beforehand, so cleanup at a real drive root removes only what
  // the test made.
  bool created_juegos = !fs::exists(root / "Juegos");
  make_game(fixed);
  make_game(profile / "Documents" / "Diablo II");
  make_game(profile / "Desktop" / "D2");

  std::vector<std::string> found;
  {
    ScopedEnv with_drive("SystemDrive", base::path_text(drive));
    found = detect_installs();
  }
  // Outside that scope SystemDrive is unset again, so the fixed folder is no longer searched.
  std::vector<std::string> without_drive = detect_installs();
  if (created_juegos) fs::remove_all(root / "Juegos");

  EXPECT_THAT(found, ElementsAre(base::path_text(fixed), base::path_text(profile / "Documents" / "Diablo II"),
                                 base::path_text(profile / "Desktop" / "D2")));
  EXPECT_THAT(without_drive, ElementsAre(base::path_text(profile / "Documents" / "Diablo II"),
                                         base::path_text(profile / "Desktop" / "D2")));
}

// Paths are compared by component, not raw text. Separators of either kind, repeated or trailing,
// are ignored. Letter case and a leading root separator still count, and a prefix is not equal.
TEST(SameComponents, SeparatorsRepeatsAndTrailingOnesDoNotCountButCaseDoes) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"(C:\Games\D2)", "C:/Games/D2", true},
           {R"(C:\\Games\D2\)", R"(C:\Games\D2)", true},
           {R"(C:\Games\D2)", R"(C:\games\D2)", false},
           {R"(\Games)", "Games", false},
           {"a/b", "a/b/c", false},
       }) {
    EXPECT_EQ(same_components(c.a, c.b), c.same) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace app

/*
 * Runs the folder commands through the Harness inside a temporary directory.
 * validate_install_location either creates the target and leaves it empty, or replies a
 * three-paragraph Spanish message ending in the io error detail. open_folder replies only the bare
 * OS error text. default_install_path and detect_installs follow the USERPROFILE given here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/write.h"
#include "base/path_text.h"
#include "support/harness.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::ok;

class FolderCommandsTest : public ::testing::Test {
 protected:
  test_support::TempDir temp;
  testing::Harness harness;
  // Builds {"location": ...} with the path JSON-escaped, which matters for backslashes in Windows
  // paths.
  std::string location_payload(const fs::path& path) {
    return R"({"location":)" + json::write(base::path_text(path)) + "}";
  }
};

TEST_F(FolderCommandsTest, ValidateCreatesTheFolderAndLeavesNoProbe) {
  fs::path target = temp.path() / "new" / "Diablo II";
  EXPECT_EQ(harness.call_json("validate_install_location", location_payload(target)), ok("null"));
  EXPECT_TRUE(fs::is_directory(target));
  // Being empty afterwards shows that any probe file written to test the folder was removed.
  EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(FolderCommandsTest, ValidateRejectsWithTheThreeParagraphs) {
  // A regular file where a parent folder should be makes creating file/sub fail.
  test_support::write_file(temp.path() / "file", "in the way");
  std::string text = testing::failure_text(
      harness.call_json("validate_install_location", location_payload(temp.path() / "file" / "sub")));
  EXPECT_THAT(text, ::testing::StartsWith(
                        "La carpeta elegida no permite escribir archivos (¿es una carpeta protegida de Windows?).\n\n"
                        "Elegí una carpeta normal, por ejemplo el Escritorio o Mis Documentos.\n\n"
                        "Detalle: io error: "));
  // The OS error number varies by platform, so only the " (os error " marker is checked.
  EXPECT_THAT(text, ::testing::HasSubstr(" (os error "));
}

TEST_F(FolderCommandsTest, OpenFolderRepliesTheBareErrorWhenTheFolderCannotBeMade) {
  test_support::write_file(temp.path() / "file", "in the way");
  std::string text = testing::failure_text(harness.call_json("open_folder", location_payload(temp.path() / "file")));
  EXPECT_THAT(text, ::testing::HasSubstr(" (os error "));
  EXPECT_THAT(text, ::testing::EndsWith(")"));
  // No "error:" prefix shows the reply is the raw OS text, unlike the "io error: " detail in
  // validate's message.
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("error:")));
}

TEST_F(FolderCommandsTest, DefaultPathAndDetectReplyTexts) {
  test_support::ScopedEnv profile("USERPROFILE", base::path_text(temp.path()));
  // SystemDrive is cleared so that fixed folders on a real drive cannot join the detect results.
  test_support::ScopedEnv drive("SystemDrive", std::nullopt);
  EXPECT_EQ(harness.call_json("default_install_path"), ok(json::write(base::path_text(temp.path() / "Diablo II Vexmoor"))));
  EXPECT_EQ(harness.call_json("detect_installs"), ok("[]"));
  test_support::write_file(temp.path() / "Desktop" / "D2" / "Game.exe", "");
  test_support::write_file(temp.path() / "Desktop" / "D2" / "D2Client.dll", "");
  // A subfolder of Desktop qualifies once it holds both Game.exe and D2Client.dll, even when they
  // are empty.
  EXPECT_EQ(harness.call_json("detect_installs"), ok("[" + json::write(base::path_text(temp.path() / "Desktop" / "D2")) + "]"));
}

}  // namespace
}  // namespace app

/*
 * Checks the non-Windows build: the registry, launch and kill calls each return
 * PlatformError::unsupported(), while open_folder_in_shell runs an xdg-open found on PATH. The
 * OpenFolder fixture points PATH at a temporary folder, which may hold a shell-script fake that
 * records its arguments, and restores PATH afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform_win/launch.h"
#include "platform_win/processes.h"
#include "platform_win/registry.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform_win::PlatformError;

TEST(Unsupported, EveryWindowsOperationReportsIt) {
  const auto unsupported = PlatformError::unsupported();
  const std::vector<std::string> args{"-w"};
  EXPECT_EQ(platform_win::set_realm_registry("203.0.113.5").error(), unsupported);
  EXPECT_EQ(platform_win::set_compat_layer("C:\\Games\\Diablo II\\Game.exe").error(), unsupported);
  // A count of zero, which would start nothing, still reports unsupported.
  EXPECT_EQ(platform_win::launch_instances("Game.exe", args, ".", 0, std::chrono::seconds(1)).error(), unsupported);
  EXPECT_EQ(platform_win::launch_instances("Game.exe", args, ".", 2, std::chrono::seconds(1)).error(), unsupported);
  EXPECT_EQ(platform_win::spawn_game("Game.exe", args, ".", {}).error(), unsupported);
  EXPECT_EQ(platform_win::kill_game_processes().error(), unsupported);
  EXPECT_EQ(platform_win::kill_game_processes_elevated().error(), unsupported);
}

// Runs each test with PATH holding only a folder of its own, where a fake `xdg-open` may stand.
class OpenFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    ::setenv("PATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
  }
  // The opener runs unawaited: it writes its arguments beside itself and renames them into place,
  // so that the file, once there, is whole.
  void install_fake_opener() {
    // $0 is the script's own path, so the arguments land one per line in dir_/xdg-open.args.
    std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                        "\"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.args\"\n";
    // owner_all gives read, write and execute, so the shell can run the script.
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
  }
  std::string recorded_args() {
    const fs::path file = dir_ / "xdg-open.args";
    // If the file never appears within 30 s, the ifstream fails and the empty text fails the
    // comparison.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
  }
  test_support::TempDir temp_;
  const fs::path dir_ = temp_.path();
  std::string saved_path_;
};

TEST_F(OpenFolder, HandsTheAbsolutePathAsOneArgument) {
  install_fake_opener();
  // A name starting with "--" could be taken as an option if passed as is; the relative path is
  // resolved against the current folder set on the next line.
  fs::create_directories(dir_ / "--help me");
  fs::current_path(dir_);
  ASSERT_TRUE(platform_win::open_folder_in_shell("--help me").has_value());
  EXPECT_EQ(recorded_args(), (dir_ / "--help me").string() + "\n");
}

TEST_F(OpenFolder, MissingOpenerIsASpawnError) {
  // PATH holds only the empty temp folder, so no opener is found: error 2, no such file.
  auto result = platform_win::open_folder_in_shell(dir_);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, PlatformError::Kind::Spawn);
  EXPECT_THAT(to_string(result.error()), testing::StartsWith("process spawn error: "));
  EXPECT_THAT(to_string(result.error()), testing::EndsWith(" (os error 2)"));
}

}  // namespace

// The whole launch road under Windows (Wine): our own Game.exe in a temporary install folder, the
// registry of the private prefix read back.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "launch_fixture.h"
#include "launcher_core/launch.h"

namespace launcher_core {
namespace {

namespace fs = std::filesystem;

std::wstring registry_text(const wchar_t* key, const wchar_t* name) {
  wchar_t data[512] = {};
  DWORD size = sizeof data;
  if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return L"<absent>";
  return data;
}

fs::path own_folder() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).parent_path();
}

class WinLaunchTest : public test::LaunchTest {
 protected:
  WinLaunchTest() {
    fs::create_directories(install_);
    fs::copy_file(own_folder() / "fake_game.exe", install_ / "Game.exe");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Blizzard Entertainment\\Diablo II");
  }
  ~WinLaunchTest() override {
    // The started games hold their folder until they exit.
    for (int attempt = 0; attempt < 50 && fs::exists(install_); ++attempt) {
      std::error_code ignored;
      fs::remove_all(install_, ignored);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  void save_game(std::uint32_t instances, std::uint64_t delay = 0) {
    Config config;
    config.launch_delay = delay;
    config.games.push_back(Game{.id = "g1", .location = location_, .instances = instances});
    save(config);
  }
  // The games leave their marks once they run, which may be after their processes were found.
  [[nodiscard]] int marks_within_seconds(int expected, int seconds) const {
    for (int i = 0; i < seconds * 20 && marks() < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return marks();
  }
  [[nodiscard]] int marks() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(install_))
      count += entry.path().filename().wstring().starts_with(L"started-");
    return count;
  }

  fs::path install_ = appdata_.path() / "Diablo II";
  std::string location_ = text(install_);
};

TEST_F(WinLaunchTest, PointsTheGameAtTheRealmAndLogsTheLine) {
  save_game(1);
  auto before = std::chrono::system_clock::now();
  auto launched = launch_game(store_, "g1", "203.0.113.5");
  ASSERT_TRUE(launched) << to_string(launched.error());
  ASSERT_EQ(launched->size(), 1u);
  EXPECT_NE(launched->front(), 0u);

  EXPECT_EQ(registry_text(L"Software\\Blizzard Entertainment\\Diablo II", L"BNETIP"), L"203.0.113.5");
  EXPECT_EQ(registry_text(L"Software\\Blizzard Entertainment\\Diablo II", L"CmdLine"), L"-skiptobnet");
  auto wide_exe = fs::path(install_ / "Game.exe").wstring();
  EXPECT_EQ(registry_text(L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers",
                          wide_exe.c_str()),
            L"DISABLENXSHOWUI");

  std::smatch match;
  std::string log = log_text();
  ASSERT_TRUE(std::regex_match(log, match, std::regex(R"(([0-9]+) \| (.*)\n)"))) << log;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  EXPECT_GE(std::stoll(match[1]), seconds);
  EXPECT_LE(std::stoll(match[1]), seconds + 5);
  const std::string& l = location_;
  EXPECT_EQ(match[2], "game=g1 loc=" + l + " realm=203.0.113.5 resolved=203.0.113.5 flags=[-w -skiptobnet] " +
                          "args=[-3dfx -w -skiptobnet --realm 203.0.113.5 --loaddll " + l +
                          "\\tallis.dll --loaddll " + l +
                          "\\BH.dll --tallis --bypass-checkrev -skiptobnet] cwd=" + l);
}

TEST_F(WinLaunchTest, TheSafeLaunchLogsItsOwnArguments) {
  save_game(1);
  ASSERT_TRUE(launch_game_safe(store_, "g1", "203.0.113.5"));
  const std::string& l = location_;
  EXPECT_THAT(log_text(), testing::EndsWith(" | game=g1 loc=" + l +
                                            " realm=203.0.113.5 resolved=203.0.113.5 flags=[-w -skiptobnet] "
                                            "args=[-w -skiptobnet --realm 203.0.113.5 --loaddll " +
                                            l + "\\tallis.dll --tallis --bypass-checkrev] cwd=" + l + "\n"));
}

TEST_F(WinLaunchTest, NoInstancesStillWritesRegistryLayerAndLog) {
  save_game(0);
  auto launched = launch_game(store_, "g1", "[::1]");
  ASSERT_TRUE(launched) << to_string(launched.error());
  EXPECT_TRUE(launched->empty());
  EXPECT_EQ(registry_text(L"Software\\Blizzard Entertainment\\Diablo II", L"BNETIP"), L"::1");
  EXPECT_THAT(log_text(), testing::HasSubstr(" realm=[::1] resolved=::1 "));
  EXPECT_EQ(marks(), 0);
}

TEST_F(WinLaunchTest, TwoInstancesGiveTwoProcesses) {
  save_game(2, 10);
  auto launched = launch_game(store_, "g1", "203.0.113.5");
  ASSERT_TRUE(launched) << to_string(launched.error());
  ASSERT_EQ(launched->size(), 2u);
  EXPECT_NE((*launched)[0], 0u);
  EXPECT_NE((*launched)[1], 0u);
  EXPECT_NE((*launched)[0], (*launched)[1]);
  EXPECT_EQ(marks_within_seconds(2, 3), 2) << "both started in the install folder";
}

TEST_F(WinLaunchTest, AFailedSecondStartReportsThePlatformError) {
  save_game(2, 1500);
  // Once the first instance is up, take the executable away before the second start.
  std::jthread mover([&] {
    ASSERT_EQ(marks_within_seconds(1, 3), 1);
    fs::rename(install_ / "Game.exe", install_ / "Moved.exe");
  });
  auto launched = launch_game(store_, "g1", "203.0.113.5");
  ASSERT_FALSE(launched);
  EXPECT_THAT(to_string(launched.error()), testing::StartsWith("platform error: process spawn error: "));
  EXPECT_EQ(marks_within_seconds(2, 1), 1);
}

TEST_F(WinLaunchTest, ALogThatCannotBeOpenedChangesNothing) {
  save_game(0);
  fs::create_directory(log_path());
  auto launched = launch_game(store_, "g1", "203.0.113.5");
  ASSERT_TRUE(launched) << to_string(launched.error());
  EXPECT_TRUE(launched->empty());
}

}  // namespace
}  // namespace launcher_core

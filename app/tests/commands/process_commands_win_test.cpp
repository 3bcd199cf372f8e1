/*
 * Runs the Windows process commands against real Game.exe processes started from a game folder
 * next to the test binary. kill_game_instances must end each one and report counts. The elevated
 * variant must end the game by starting taskkill. apply_dep must write a per-user compatibility
 * layer value, and open_folder must create a missing folder.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "json/write.h"
#include "base/path_text.h"
#include "support/harness.h"
#include "test_support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::ok;

// Folder of the running test executable; the length returned by GetModuleFileNameW bounds the
// copied text.
fs::path test_dir() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).parent_path();
}

// Owns one started game process. The thread handle is closed at once, and the destructor
// terminates the process and closes its handle, so a failing test leaves nothing running.
class GameProcess {
 public:
  GameProcess() {
    std::wstring exe = (test_dir() / "game" / "Game.exe").wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                &info_) != 0;
    if (started_) ::CloseHandle(info_.hThread);
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;
  ~GameProcess() {
    if (!started_) return;
    ::TerminateProcess(info_.hProcess, 0);
    ::CloseHandle(info_.hProcess);
  }
  [[nodiscard]] bool started() const { return started_; }
  // Whether the process ended within `limit`, with its exit code.
  [[nodiscard]] std::optional<DWORD> exit_code(std::chrono::milliseconds limit) const {
    // Any wait result other than signalled, such as a timeout, yields nullopt.
    if (::WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

TEST(ProcessCommandsWin, KillEndsEveryGameProcess) {
  testing::Harness harness;
  // With no game running, every count is zero.
  EXPECT_EQ(harness.call_json("kill_game_instances"), ok(R"({"terminated":0,"closed_gracefully":0,"remaining":0})"));

  GameProcess first, second;
  ASSERT_TRUE(first.started() && second.started());
  EXPECT_EQ(harness.call_json("kill_game_instances"), ok(R"({"terminated":2,"closed_gracefully":0,"remaining":0})"));
  // Exit code 1, not the 0 that the game or the destructor would give, shows that the command
  // ended each process.
  EXPECT_EQ(first.exit_code(std::chrono::seconds(5)), 1u);
  EXPECT_EQ(second.exit_code(std::chrono::seconds(5)), 1u);
}

TEST(ProcessCommandsWin, ElevatedKillStartsTaskkill) {
  GameProcess game;
  ASSERT_TRUE(game.started());
  testing::Harness harness;
  // Wine starts "runas" like "open", without asking: the tool runs and ends the game.
  EXPECT_EQ(harness.call_json("kill_game_instances_elevated"), ok("null"));
  // Only that the game ended within ten seconds is checked, not its exit code.
  EXPECT_TRUE(game.exit_code(std::chrono::seconds(10)).has_value());
}

TEST(ProcessCommandsWin, ApplyDepRecordsTheLayerForAnyPath) {
  test_support::TempDir temp;
  // The executable does not exist, so the entry is written from the path alone.
  std::string exe = base::path_text(temp.path() / "missing" / "Game.exe");
  testing::Harness harness;
  EXPECT_EQ(harness.call_json("apply_dep", R"({"exePath":)" + json::write(exe) + "}"), ok("null"));

  std::wstring name = (temp.path() / "missing" / "Game.exe").wstring();
  // 64 wide characters hold the expected value; size is given in bytes, as RegGetValueW takes it.
  wchar_t data[64] = {};
  DWORD size = sizeof data;
  LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER,
                                  L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers",
                                  name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size);
  EXPECT_EQ(status, ERROR_SUCCESS);
  EXPECT_STREQ(data, L"DISABLENXSHOWUI");
}

TEST(ProcessCommandsWin, OpenFolderCreatesAndOpensANewPath) {
  test_support::TempDir temp;
  fs::path folder = temp.path() / "a" / "b";
  testing::Harness harness;
  // Both a and b are missing, so the command has to create nested folders before opening them.
  EXPECT_EQ(harness.call_json("open_folder", R"({"location":)" + json::write(base::path_text(folder)) + "}"), ok("null"));
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace app

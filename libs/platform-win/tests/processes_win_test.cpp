// Ending real game processes under Wine, with our Game.exe stand-ins.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform_win/processes.h"
#include "stub_processes_win.h"
#include "test_support/temp_dir.h"
#include "window_walk_win.h"

namespace {

using namespace std::chrono_literals;
using platform_win::KillCounts;
using platform_win::PlatformError;
namespace fs = std::filesystem;

// Whether the starter's child is started: ending it before then fails the start itself.
bool child_started(const stub::Process& starter) {
  const std::wstring name = L"vexmoor-starter-" + std::to_wstring(starter.pid());
  // The starter creates this named event only after CreateProcessW for its child has succeeded,
  // and closes it once the child ends, so opening it only tests whether it exists.
  HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (event) ::CloseHandle(event);
  return event != nullptr;
}

class Processes : public testing::Test {
 protected:
  void TearDown() override {
    for (const auto& p : stub::processes())
      if (p.name == L"Game.exe" || p.name == L"gAmE.ExE" || p.name == L"agame.exe") stub::end_process(p.pid);
  }
  // Our stand-in under another file name.
  fs::path copy_as(const std::wstring& name) {
    // Each copy goes in a folder named by its first letter, e.g. dir_/g/gAmE.ExE, and replaces any
    // copy left there.
    fs::create_directories(dir_ / name.substr(0, 1));
    fs::path copy = dir_ / name.substr(0, 1) / name;
    fs::copy_file(stub::game(), copy, fs::copy_options::overwrite_existing);
    return copy;
  }
  test_support::TempDir temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(Processes, NoGameRunningCountsNothing) {
  stub::Process not_a_game(copy_as(L"agame.exe"), L"--sleep 10000");
  auto counts = platform_win::kill_game_processes();
  ASSERT_TRUE(counts.has_value()) << to_string(counts.error());
  EXPECT_EQ(*counts, KillCounts{});
  // A zero limit only polls, so STILL_ACTIVE means the look-alike name was left running.
  EXPECT_EQ(not_a_game.exit_code(0), STILL_ACTIVE);
}

TEST_F(Processes, EveryGameProcessIsTerminatedWhateverItsCaseOrParent) {
  stub::Process first(stub::game(), L"--sleep 10000");
  stub::Process cased(copy_as(L"gAmE.ExE"), L"--sleep 10000");
  stub::Process not_a_game(copy_as(L"agame.exe"), L"--sleep 10000");
  stub::Process starter(stub::starter(), L"--start \"" + stub::game().wstring() + L"\" 10000");  // a grandchild
  // Two entries are named Game.exe, the plain one and the starter's child, because the cased copy
  // reads back as gAmE.ExE; the event check keeps the kill from landing before the starter's
  // CreateProcessW returns.
  ASSERT_TRUE(stub::wait_until(
      [&] {
        return child_started(starter) &&
               std::ranges::count(stub::processes(), std::wstring(L"Game.exe"), &stub::Entry::name) == 2;
      },
      5s));

  auto counts = platform_win::kill_game_processes();
  ASSERT_TRUE(counts.has_value()) << to_string(counts.error());
  // Three processes match: first, cased and the starter's child; neither starter.exe nor agame.exe
  // is counted.
  EXPECT_EQ(*counts, (KillCounts{3, 0, 0}));
  // Generous bounds: a loaded machine can take seconds to let a Wine process go.
  EXPECT_EQ(first.exit_code(15000), 1u);
  EXPECT_EQ(cased.exit_code(15000), 1u);
  // The starter's wait on its killed child returns, so its start() returns 0.
  EXPECT_EQ(starter.exit_code(15000), 0u);  // its child ended
  EXPECT_EQ(not_a_game.exit_code(0), STILL_ACTIVE);
}

TEST_F(Processes, CloseWindowsProcPostsCloseToEveryWindowOfTheProcess) {
  stub::Process game(stub::game(), L"--windows 10000 VexmoorGameMain");
  stub::Process other(stub::game(), L"--windows 10000 VexmoorGameMain");
  ASSERT_TRUE(stub::wait_until([&] { return stub::has_stub_windows(game.pid()) && stub::has_stub_windows(other.pid()); }, 10s));
  const std::size_t windows = stub::windows_of(game.pid()).size();  // ours, and any the system adds
  ASSERT_GE(windows, 2u);

  // closed starts at 0 and is compared with every window the process owns, IME windows included.
  platform_win::detail::WindowCloseRecord record{game.pid(), 0};
  ::EnumWindows(platform_win::detail::close_windows_proc, reinterpret_cast<LPARAM>(&record));
  EXPECT_EQ(record.closed, windows);
  EXPECT_EQ(game.exit_code(5000), 0u);  // the stand-in ends once both of its windows are closed
  // Windows of another process with the same class stay open, so the walk picks windows by process
  // id.
  EXPECT_TRUE(stub::has_stub_windows(other.pid()));
}

TEST_F(Processes, ElevatedTaskkillIsStartedAndEndsTheGames) {
  stub::Process game(stub::game(), L"--sleep 10000");
  ASSERT_TRUE(platform_win::kill_game_processes_elevated().has_value());
  EXPECT_NE(game.exit_code(10000), DWORD(STILL_ACTIVE));  // the exit code is taskkill's to choose: 0 under Wine
}

TEST_F(Processes, OpenFolderInShell) {
  ASSERT_TRUE(platform_win::open_folder_in_shell(dir_).has_value());
  // A folder that does not exist must fail as a spawn error carrying the system's text and code.
  auto missing = platform_win::open_folder_in_shell(dir_ / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, PlatformError::Kind::Spawn);
  EXPECT_THAT(to_string(missing.error()), testing::MatchesRegex("process spawn error: .+ \\(os error \\d+\\)"));
}

}  // namespace

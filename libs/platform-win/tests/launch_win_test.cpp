// Real starts through the shell under Wine, with our Game.exe stand-ins.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform_win/launch.h"
#include "stub_processes_win.h"
#include "test_support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using platform_win::PlatformError;
using platform_win::ProcessId;
using Args = std::vector<std::string>;

const Args sleep_args{"--sleep", "10000"};

class Launch : public testing::Test {
 protected:
  void TearDown() override {
    // Also those not identified, such as the Game.exe that starter.exe starts.
    for (const auto& p : stub::processes())
      if (p.name == L"Game.exe" || p.name == L"starter.exe") stub::end_process(p.pid);
  }
  std::expected<ProcessId, PlatformError> spawn(const Args& args, std::span<const ProcessId> known = {}) {
    return platform_win::spawn_game(stub::game(), args, stub::game().parent_path(), known);
  }
  test_support::TempDir temp_;
  const std::filesystem::path dir_ = temp_.path();
};

ULONGLONG creation_time(ProcessId pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  FILETIME created{}, exited, kernel, user;
  ::GetProcessTimes(process, &created, &exited, &kernel, &user);
  ::CloseHandle(process);
  return (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;  // 100 ns units
}

TEST_F(Launch, OneStartReturnsTheChildsProcessId) {
  auto id = spawn(sleep_args);
  ASSERT_TRUE(id.has_value()) << to_string(id.error());
  ASSERT_NE(*id, 0u);
  auto entries = stub::processes();
  auto entry = std::ranges::find(entries, DWORD(*id), &stub::Entry::pid);
  ASSERT_NE(entry, entries.end());
  EXPECT_EQ(entry->parent, ::GetCurrentProcessId());
  EXPECT_EQ(entry->name, L"Game.exe");
}

TEST_F(Launch, TheGameGetsEachElementAsOneArgument) {
  const auto file = dir_ / "vexmoor platform args.txt";
  ASSERT_TRUE(spawn({"--record", file.string(), "C:\\Program Files\\D2\\tallis.dll", "", "-w"}).has_value());
  ASSERT_TRUE(stub::wait_until([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; }, 5s));
  EXPECT_EQ(test_support::read_file(file), "C:\\Program Files\\D2\\tallis.dll\n-w\n");  // the empty element only adds a space
}

TEST_F(Launch, CountZeroStartsNothing) {
  auto start = std::chrono::steady_clock::now();
  auto ids = platform_win::launch_instances(stub::game(), sleep_args, stub::game().parent_path(), 0, 5s);
  ASSERT_TRUE(ids.has_value());
  EXPECT_TRUE(ids->empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(std::ranges::none_of(stub::processes(), [](auto& p) { return p.name == L"Game.exe"; }));
}

TEST_F(Launch, ThreeInstancesInStartOrderWithTheDelayBetween) {
  const auto delay = 400ms;
  auto ids = platform_win::launch_instances(stub::game(), sleep_args, stub::game().parent_path(), 3, delay);
  ASSERT_TRUE(ids.has_value()) << to_string(ids.error());
  ASSERT_EQ(ids->size(), 3u);
  EXPECT_THAT(*ids, testing::Each(testing::Ne(0u)));
  EXPECT_NE((*ids)[0], (*ids)[1]);
  EXPECT_NE((*ids)[1], (*ids)[2]);
  EXPECT_NE((*ids)[0], (*ids)[2]);
  const ULONGLONG delay_units = std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count() / 100;
  EXPECT_GE(creation_time((*ids)[1]), creation_time((*ids)[0]) + delay_units);
  EXPECT_GE(creation_time((*ids)[2]), creation_time((*ids)[1]) + delay_units);
}

TEST_F(Launch, AnInstanceAlreadyFoundIsNotReportedAgain) {
  auto first = spawn(sleep_args);
  ASSERT_TRUE(first.has_value() && *first != 0);
  const ProcessId known[] = {*first};
  auto second = spawn(sleep_args, known);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, 0u);
  EXPECT_NE(*second, *first);
}

TEST_F(Launch, AGameStartedByAnotherProcessIsNotOurs) {
  // starter.exe is our child but not a game; the Game.exe it starts is its child, not ours.
  auto start = std::chrono::steady_clock::now();
  const Args args{"--start", stub::game().string(), "10000"};
  auto id = platform_win::spawn_game(stub::starter(), args, stub::test_dir(), {});
  ASSERT_TRUE(id.has_value()) << to_string(id.error());
  EXPECT_EQ(*id, 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);  // 40 attempts, 50 ms apart
  // Two starts in a row: on a loaded machine the starter's own game may come only now.
  EXPECT_TRUE(stub::wait_until(
      [] { return std::ranges::any_of(stub::processes(), [](auto& p) { return p.name == L"Game.exe"; }); }, 10s));
}

TEST_F(Launch, AMissingExecutableFailsWithTheSystemsText) {
  const auto missing = stub::test_dir() / "missing" / "Game.exe";
  auto id = platform_win::spawn_game(missing, sleep_args, stub::test_dir(), {});
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().kind, PlatformError::Kind::Spawn);
  EXPECT_THAT(to_string(id.error()), testing::MatchesRegex("process spawn error: .+ \\(os error \\d+\\)"));
  auto ids = platform_win::launch_instances(missing, sleep_args, stub::test_dir(), 3, 1s);
  ASSERT_FALSE(ids.has_value());
  EXPECT_EQ(ids.error(), id.error());
}

TEST_F(Launch, AFailedStartEndsTheLaunchAndTheEarlierInstancesRun) {
  namespace fs = std::filesystem;
  const fs::path& dir = dir_;
  fs::create_directories(dir);
  fs::copy_file(stub::game(), dir / "Game.exe", fs::copy_options::overwrite_existing);
  // Gone before the second start; a running program's file may be renamed.
  std::jthread remover([&] {
    stub::wait_until([] { return std::ranges::any_of(stub::processes(), [](auto& p) { return p.name == L"Game.exe"; }); }, 5s);
    fs::rename(dir / "Game.exe", dir / "moved.exe");
  });
  auto ids = platform_win::launch_instances(dir / "Game.exe", sleep_args, dir, 3, 1s);
  remover.join();
  ASSERT_FALSE(ids.has_value());
  EXPECT_EQ(ids.error().kind, PlatformError::Kind::Spawn);
  auto games = stub::processes();
  EXPECT_EQ(std::ranges::count(games, std::wstring(L"Game.exe"), &stub::Entry::name), 1);
}

// Wine shows no "ConsoleWindowClass" window for a console program, so the stand-in registers
// one itself beside a window of another class.
TEST_F(Launch, TheWatcherHidesExactlyTheGamesConsoleWindow) {
  stub::Process other(stub::game(), L"--windows 10000 ConsoleWindowClass");  // not started by the launch
  ASSERT_TRUE(stub::wait_until([&] { return stub::has_stub_windows(other.pid()); }, 10s));
  const ProcessId known[] = {other.pid()};
  auto id = spawn({"--windows", "10000", "ConsoleWindowClass"}, known);
  ASSERT_TRUE(id.has_value() && *id != 0);
  ASSERT_TRUE(stub::wait_until([&] { return stub::has_stub_windows(*id); }, 10s));
  EXPECT_TRUE(stub::wait_until([&] { return !stub::visible(*id, L"ConsoleWindowClass"); }, 3s));
  std::this_thread::sleep_for(500ms);  // several more watcher passes
  EXPECT_TRUE(stub::visible(*id, L"VexmoorGameWindow"));
  EXPECT_TRUE(stub::visible(other.pid(), L"ConsoleWindowClass"));
}

// Class names are atoms of the whole window station, compared without case: the spelling that is
// registered first is the one every process reads back, so this instance must run alone.
TEST_F(Launch, TheWatcherLeavesAClassThatDiffersInCaseAlone) {
  auto id = spawn({"--windows", "10000", "consolewindowclass"});
  ASSERT_TRUE(id.has_value() && *id != 0);
  ASSERT_TRUE(stub::wait_until([&] { return stub::has_stub_windows(*id); }, 10s));
  ASSERT_FALSE(stub::visible(*id, L"ConsoleWindowClass"));  // no window reads back in that spelling
  std::this_thread::sleep_for(1s);  // ten watcher passes
  EXPECT_TRUE(stub::visible(*id, L"consolewindowclass"));
}

}  // namespace

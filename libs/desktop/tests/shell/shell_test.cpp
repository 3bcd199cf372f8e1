// Whole processes of a program on the desktop layer under Xvfb: a second start hands over to
// the running one, a hung one makes it give up, and a restart leaves one new process.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "../instance/child.h"
#include "base/file.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own temporary root as WORKDIR and its own guard identifier; children are
// started through start and read back through events.
class ProgramStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program needs an X display; without DISPLAY the test is skipped rather than failed.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
    // A fresh identifier per test keeps one test's guard from meeting a process left by another
    // test or run.
    auto unique = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    identifier_ = "com.brightwell.vexmoorlauncher.shell-test-" + unique;
    // A second working directory, so a hand-over can show that the later start's cwd is passed
    // along.
    fs::create_directories(root_ / "elsewhere");
  }
  void TearDown() override {
    // Only pids that no test::Child owns go here, such as the process a restart starts, so the
    // test has to end them itself.
    for (int pid : extra_pids_) kill(pid, SIGKILL);
  }

  std::unique_ptr<test::Child> start(const std::string& scenario, std::vector<std::string> args = {},
                                     const fs::path& cwd = {}, const fs::path& err = {}) {
    // Same order as the program's argv: identifier, workdir, scenario, then the extra arguments.
    std::vector<std::string> all{identifier_, root_.string(), scenario};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<test::Child>(SHELL_APP_PATH, all, cwd.empty() ? root_ : cwd, err);
  }
  // The event lines once `count` lines starting with `prefix` are there (or after `limit`).
  std::vector<std::string> events(const std::string& prefix, std::size_t count, std::chrono::milliseconds limit = 30s) {
    std::vector<std::string> matching;
    // Rereads the whole file every 20 ms until enough lines match or the limit passes.
    for (auto end = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(20ms)) {
      matching.clear();
      std::string written = base::read_file(root_ / "events.txt").value_or("");
      // With no newline at all, rfind gives npos and npos + 1 wraps to 0, so everything is erased;
      // otherwise only a trailing partial line is dropped.
      written.erase(written.rfind('\n') + 1);  // whole lines: a process may be writing one now
      std::istringstream text(written);
      for (std::string line; std::getline(text, line);) {
        if (line.starts_with(prefix)) matching.push_back(line);
      }
      // On timeout the lines found so far are returned, so callers check the size rather than
      // expecting an error.
      if (matching.size() >= count || std::chrono::steady_clock::now() >= end) return matching;
    }
  }

  std::string identifier_;
  test_support::TempDir temp_;
  // Members are initialised in declaration order, so temp_ exists before root_ reads its path;
  // moving root_ above temp_ would read an unconstructed object.
  const fs::path root_ = temp_.path();
  std::vector<int> extra_pids_;
};

TEST_F(ProgramStarts, ASecondStartHandsOverAndEndsWithoutAWindowOrSetup) {
  auto first = start("idle");
  ASSERT_EQ(events("setup", 1).size(), 1u) << "the first start never came up";
  // Gives the first window time to be placed and shown before its state is compared.
  std::this_thread::sleep_for(500ms);  // placed and shown

  auto second = start("idle", {"--realm", "otro reino"}, root_ / "elsewhere");
  // The later start hands over and exits with 0 instead of running.
  EXPECT_EQ(second->wait(15s), 0);
  auto hand_overs = events("second", 1);
  ASSERT_EQ(hand_overs.size(), 1u);
  EXPECT_TRUE(hand_overs[0].starts_with("second --realm otro reino@" + (root_ / "elsewhere").string() + " before="))
      << hand_overs[0];
  // Brought to the front as it was: same size, same place, still visible.
  auto before = hand_overs[0].substr(hand_overs[0].find("before=") + 7);
  // Cuts out the text between "before=" and " after=", the window state seen before the hand-over.
  before = before.substr(0, before.find(" after="));
  // The after state must equal the before state.
  EXPECT_NE(hand_overs[0].find(" after=" + before), std::string::npos) << hand_overs[0];
  EXPECT_NE(before.find("980x700"), std::string::npos) << before;
  EXPECT_NE(before.find(" visible"), std::string::npos) << before;
  // Waits a short while for a second setup line that must never appear.
  EXPECT_EQ(events("setup", 2, 300ms).size(), 1u) << "the second start ran no setup hook";
  // wait(0ms) returning nullopt means the first process is still running.
  EXPECT_EQ(first->wait(0ms), std::nullopt);
}

TEST_F(ProgramStarts, ASecondStartGivesUpOnAHungFirstWithItsText) {
  auto first = start("idle");
  ASSERT_EQ(events("setup", 1).size(), 1u);
  // While paused, the first process cannot answer the later start's hand-over.
  ASSERT_TRUE(first->pause(true));
  fs::path err = root_ / "second-stderr.txt";
  auto began = std::chrono::steady_clock::now();
  auto second = start("idle", {}, {}, err);
  EXPECT_EQ(second->wait(20s), 101);
  // The later start must give up well before the 20 s wait, in line with the 5 second limit in its
  // message.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 15s);
  EXPECT_EQ(base::read_file(err).value_or(""),
            "error while running desktop_shell_app: service single-instance failed to start: another instance is "
            "running but did not answer within 5 seconds\n");
  // Resumes the first process so it can be ended normally.
  first->pause(false);
}

TEST_F(ProgramStarts, ARestartLeavesOneNewProcessWithTheSameArguments) {
  auto first = start("restart", {"--keep", "this"});
  EXPECT_EQ(first->wait(30s), 0) << "the first process ends after starting the next";
  auto setups = events("setup", 2);
  ASSERT_EQ(setups.size(), 2u) << "the new process was handed over to the old one, or never started";
  // "setup " is six characters, so "setup 4242 id …" gives 4242.
  auto pid_of = [](const std::string& line) { return std::stoi(line.substr(6, line.find(' ', 6) - 6)); };
  int second_pid = pid_of(setups[1]);
  // The new process is not a test::Child, so TearDown has to kill it.
  extra_pids_.push_back(second_pid);
  EXPECT_NE(pid_of(setups[0]), second_pid);
  // Everything from the space after the pid on, i.e. all arguments, must match.
  EXPECT_EQ(setups[0].substr(setups[0].find(' ', 6)), setups[1].substr(setups[1].find(' ', 6))) << "same arguments";
  std::this_thread::sleep_for(1s);
  // Signal 0 only checks that the process exists.
  EXPECT_EQ(kill(second_pid, 0), 0) << "the new process keeps running";
  EXPECT_EQ(events("setup", 3, 500ms).size(), 2u) << "one window: no further start";
  // The state file path is the one shell_app gives the window_state service.
  EXPECT_TRUE(fs::exists(root_ / "state" / ".window-state.json")) << "the state was saved before the restart";
}

}  // namespace

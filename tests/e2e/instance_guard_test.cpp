// The real launcher started where the single-instance guard has no folder to serve from: a session
// without XDG_RUNTIME_DIR (su, sudo -u, a container) whose ~/.cache is read-only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "test_support/process.h"
#include "test_support/read_only_mount.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"
#include "x11_windows.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(InstanceGuard, AReadOnlyCacheFolderWithoutARuntimeFolderStillOpensTheWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
  test_support::TempDir temp;
  const fs::path home = temp.path() / "home";
  fs::create_directories(home / ".cache");
  // First, before any thread: the launcher started below sees the mount too.
  auto read_only = test_support::ReadOnlyMount::make(home / ".cache");
  if (!read_only) GTEST_SKIP() << read_only.error();
  test_support::ScopedEnv home_env("HOME", home.string());
  test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  test_support::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  test_support::ScopedEnv appdata("APPDATA", (temp.path() / "appdata").string());

  const fs::path err = temp.path() / "stderr.txt";
  test_support::Process launcher(LAUNCHER_PATH, {}, temp.path(), err);
  ASSERT_TRUE(launcher.started());
  auto shown = [&](x11::Kind kind) {
    return x11::shows_window_titled("Vexmoor Launcher", launcher.id(), kind);
  };
  std::optional<int> ended;
  const bool came_up = test_support::eventually(
      [&] { return (ended = launcher.wait(0ms)) || shown(x11::Kind::Normal) || shown(x11::Kind::Dialog); },
      30s);
  // The line is written before any window is made.
  const std::string said = test_support::read_file(err);
  ASSERT_TRUE(came_up) << "neither a window nor a box within 30 s: " << said;
  ASSERT_EQ(ended, std::nullopt) << "the launcher ended: " << said;
  EXPECT_FALSE(shown(x11::Kind::Dialog)) << "a failure box: " << said;
  EXPECT_TRUE(shown(x11::Kind::Normal)) << said;
  const std::string line =
      "single-instance: running without hand-overs (a later start opens a window of its own): mkdir " +
      (home / ".cache" / "com.brightwell.vexmoorlauncher").string() +
      ": Read-only file system (os error 30)\n";
  EXPECT_NE(said.find(line), std::string::npos) << said;
}

}  // namespace

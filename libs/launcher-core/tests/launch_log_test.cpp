#include "launch_log.h"

#include <gtest/gtest.h>

#include <thread>

#include "start_delay.h"
#include "test_support/temp_dir.h"

namespace launcher_core::detail {
namespace {

using test_support::read_file;
using test_support::TempDir;

TEST(LaunchLog, TimestampCountsWholeSecondsSince1970) {
  constexpr std::uint64_t epoch = 116444736000000000;
  EXPECT_EQ(timestamp_text(epoch), "0");
  EXPECT_EQ(timestamp_text(epoch + 9999999), "0");
  EXPECT_EQ(timestamp_text(epoch + 17'000'000'000'000'000), "1700000000");
  EXPECT_EQ(timestamp_text(epoch - 1), "?");
  EXPECT_EQ(timestamp_text(0), "?");
  EXPECT_EQ(timestamp_text(UINT64_MAX), "1833029933770");
  EXPECT_NE(timestamp_text(system_filetime()), "?");
}

TEST(LaunchLog, LineHoldsEveryFieldUnescaped) {
  std::vector<std::string> flags{"-w", "-skiptobnet"};
  std::vector<std::string> args{"-3dfx",          "-w",        "-skiptobnet",        "--realm",
                                "203.0.113.5",    "--loaddll", "D:\\D2\\tallis.dll", "--loaddll",
                                "D:\\D2\\BH.dll", "--tallis",  "--bypass-checkrev",  "-skiptobnet"};
  EXPECT_EQ(
      launch_log_line("1700000000", {"g1", "D:\\D2", "203.0.113.5", "203.0.113.5", flags, args}),
      "1700000000 | game=g1 loc=D:\\D2 realm=203.0.113.5 resolved=203.0.113.5 flags=[-w -skiptobnet] "
      "args=[-3dfx -w -skiptobnet --realm 203.0.113.5 --loaddll D:\\D2\\tallis.dll --loaddll D:\\D2\\BH.dll "
      "--tallis --bypass-checkrev -skiptobnet] cwd=D:\\D2\n");
  std::vector<std::string> none;
  std::vector<std::string> odd{"a]", "", "b\nc"};
  EXPECT_EQ(launch_log_line("?", {"", "C:\\x y", "r", "::1", none, odd}),
            "? | game= loc=C:\\x y realm=r resolved=::1 flags=[] args=[a]  b\nc] cwd=C:\\x y\n");
}

TEST(LaunchLog, LiesBesideTheConfigurationFolder) {
  EXPECT_EQ(launch_log_path(std::filesystem::path("roaming") / "com.brightwell.vexmoorlauncher"),
            std::filesystem::path("roaming") / "launch-debug.log");
  EXPECT_EQ(launch_log_path(std::filesystem::path(".") / ".vexmoor-launcher"),
            std::filesystem::path(".") / "launch-debug.log");
  EXPECT_EQ(launch_log_path("com.brightwell.vexmoorlauncher"), std::filesystem::path("launch-debug.log"));
  EXPECT_EQ(launch_log_path(""), std::nullopt);
  auto root = std::filesystem::temp_directory_path().root_path();
  EXPECT_EQ(launch_log_path(root), std::nullopt);
}

TEST(LaunchLog, AppendsAndIgnoresFailures) {
  TempDir dir;
  auto path = dir.path() / "launch-debug.log";
  append_launch_log(path, "one\n");
  append_launch_log(path, "two\n");
  EXPECT_EQ(read_file(path), "one\ntwo\n");
  append_launch_log(dir.path() / "missing" / "launch-debug.log", "lost\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(StartDelay, SplitsMillisecondsAndSaturates) {
  using namespace std::chrono;
  EXPECT_EQ(start_delay(1500), seconds(1) + nanoseconds(500000000));
  EXPECT_EQ(start_delay(0), nanoseconds(0));
  EXPECT_EQ(start_delay(UINT64_MAX), nanoseconds::max());
  EXPECT_EQ(start_delay(9'000'000'000'000), seconds(9'000'000'000));
}

}  // namespace
}  // namespace launcher_core::detail

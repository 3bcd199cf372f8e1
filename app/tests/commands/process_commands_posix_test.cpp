/*
 * On non-Windows builds, both kill commands and apply_dep reply with the same fixed unsupported
 * error, even when apply_dep's path argument is well formed.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace app {
namespace {

TEST(ProcessCommandsPosix, WindowsOnlyCommandsReplyUnsupported) {
  testing::Harness harness;
  const std::string unsupported = "this feature is Windows-only and unavailable on this platform";
  EXPECT_EQ(harness.call_json("kill_game_instances"), testing::error(unsupported));
  EXPECT_EQ(harness.call_json("kill_game_instances_elevated"), testing::error(unsupported));
  EXPECT_EQ(harness.call_json("apply_dep", R"({"exePath":"C:\\Games\\Game.exe"})"), testing::error(unsupported));
}

}  // namespace
}  // namespace app

#include <gtest/gtest.h>

#include "launch_fixture.h"
#include "launcher_core/launch.h"

namespace launcher_core {
namespace {

using test::LaunchTest;

TEST_F(LaunchTest, WithoutWindowsTheRegistryStepReportsUnsupported) {
  Config config;
  config.games.push_back(Game{.id = "g1", .location = "D:\\D2"});
  save(config);
  for (auto launch : {launch_game, launch_game_safe}) {
    auto launched = launch(store_, "g1", "203.0.113.5");
    ASSERT_FALSE(launched);
    EXPECT_EQ(to_string(launched.error()),
              "platform error: this feature is Windows-only and unavailable on this platform");
  }
  EXPECT_EQ(log_text(), "") << "the log follows the registry step";
}

}  // namespace
}  // namespace launcher_core

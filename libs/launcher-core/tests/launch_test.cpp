#include "launcher_core/launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launch_fixture.h"

namespace launcher_core {
namespace {

using test::LaunchTest;

Config one_game() {
  Config config;
  config.games.push_back(Game{.id = "g1", .location = "D:\\D2"});
  return config;
}

template <class T>
std::string error_text(const std::expected<T, LauncherError>& result) {
  return result ? "launched" : to_string(result.error());
}

TEST_F(LaunchTest, AnUnknownGameFailsBeforeTheRealmIsResolved) {
  save(one_game());
  EXPECT_EQ(error_text(launch_game(store_, "G1", "nonexistent.invalid")), "no game found with id G1");
  EXPECT_EQ(error_text(launch_game_safe(store_, "G1", "nonexistent.invalid")), "no game found with id G1");
  EXPECT_EQ(log_text(), "");
}

TEST_F(LaunchTest, AnUnreadableConfigurationIsAConfigError) {
  test_support::write_file(store_.config_dir / "config.json", "{\"games\":");
  EXPECT_EQ(error_text(launch_game(store_, "g1", "203.0.113.5")),
            "config store error: config json error: EOF while parsing a value at line 1 column 9");
}

TEST_F(LaunchTest, AnUnresolvableRealmWritesNothing) {
  save(one_game());
  for (auto launch : {launch_game, launch_game_safe}) {
    auto text = error_text(launch(store_, "g1", "nonexistent.invalid"));
    EXPECT_THAT(text, testing::StartsWith("launch error: no se pudo resolver nonexistent.invalid: "));
  }
  EXPECT_EQ(log_text(), "");
}

}  // namespace
}  // namespace launcher_core

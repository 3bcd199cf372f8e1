/*
 * Checks is_game_process_name against a table: only "game.exe" spelled with any mix of ASCII case
 * is a game name, and longer, shorter, padded, empty or other-byte spellings are not.
 */
#include "game_process.h"

#include <gtest/gtest.h>

namespace {

TEST(GameProcessName, ExactNameWithAsciiCaseIgnored) {
  struct Case {
    std::string name;
    bool game;
  };
  const Case cases[] = {
      {"Game.exe", true},   {"game.exe", true},   {"GAME.EXE", true},    {"gAmE.ExE", true},
      {"agame.exe", false}, {"Game.exe ", false}, {"Game.ex", false},    {"Game.exe.exe", false},
      {"", false},          {"Gam\xC3\xA9.exe", false}, {"Game_exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform_win::detail::is_game_process_name(c.name), c.game) << c.name;
}

}  // namespace

#pragma once

#include <string_view>

namespace platform_win::detail {

// True for an executable name that is "game.exe" with ASCII letters compared without case
// (so exactly 8 characters: "agame.exe" or "Game.exe " are not).
[[nodiscard]] bool is_game_process_name(std::string_view name);

}  // namespace platform_win::detail

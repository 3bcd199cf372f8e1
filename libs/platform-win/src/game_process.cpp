/*
 * Matches an executable name against "game.exe", folding only ASCII capitals to lower case before
 * comparing each character.
 */
#include "game_process.h"

#include <algorithm>

namespace platform_win::detail {

bool is_game_process_name(std::string_view name) {
  constexpr std::string_view game = "game.exe";
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return name.size() == game.size() &&
         std::ranges::equal(name, game, [&](char a, char b) { return lower(a) == b; });
}

}  // namespace platform_win::detail

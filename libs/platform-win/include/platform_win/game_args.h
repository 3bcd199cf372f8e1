#pragma once
// The command lines of "Game.exe". Pure functions; the texts are Windows texts on every platform.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform_win {

// `folder`, a backslash unless `folder` is empty, ends in "\" or "/", or is a bare drive such as
// "C:", then `name`. Nothing else is changed or checked.
[[nodiscard]] std::string windows_path_join(std::string_view folder, std::string_view name);

// The normal launch: "-3dfx", ["-w"], "-skiptobnet", "--realm", ip, "--loaddll", tallis.dll in
// `location`, ["--loaddll", BH.dll in `location`], "--tallis", "--bypass-checkrev", then `flags`
// without the elements that are exactly "-w" (windowed mode is decided by `windowed` alone).
[[nodiscard]] std::vector<std::string> build_game_args(std::string_view ip, std::string_view location,
                                                       bool windowed, bool maphack,
                                                       std::span<const std::string> flags);

// The safe launch, always 8 elements: windowed, the realm loader, no maphack, no extra flags.
[[nodiscard]] std::vector<std::string> build_safe_args(std::string_view ip, std::string_view location);

}  // namespace platform_win

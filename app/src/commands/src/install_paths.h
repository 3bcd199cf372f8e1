#pragma once
// Where the game is proposed to go and where existing installations are looked for. The
// variables USERPROFILE and SystemDrive count as absent when unset or not valid Unicode.

#include <filesystem>
#include <string>
#include <vector>

namespace app {

// Those of the profile's "Desktop", "Escritorio" and "OneDrive/Desktop" that exist, in that order.
[[nodiscard]] std::vector<std::filesystem::path> desktop_dirs();

// The first desktop folder, else the profile, else nothing, joined with "Diablo II Vexmoor".
[[nodiscard]] std::filesystem::path default_install_path();

// Folders holding the files "Game.exe" and "D2Client.dll": the fixed folders on the system drive,
// the profile's Documents\Diablo II, then the direct sub-folders of the desktop folders in the
// order the file system lists them. A path is reported once, compared by components; the
// result holds the paths as text.
[[nodiscard]] std::vector<std::string> detect_installs();

// True when both texts name the same components: "\" and "/" both separate, repeated and
// trailing separators do not count, letter case does.
[[nodiscard]] bool same_components(std::string_view a, std::string_view b);

}  // namespace app

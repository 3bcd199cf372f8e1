/*
 * Builds candidate folders from the USERPROFILE and SystemDrive variables and fixed names, and
 * reports those that hold both game files. default_install_path and detect_installs both start
 * from desktop_dirs. detect_installs checks the fixed candidates first, then the desktop
 * sub-folders, and drops any path whose text has the same components as one already found.
 * Filesystem calls use error codes throughout, so an unreadable or missing folder drops out
 * instead of throwing.
 */
#include "install_paths.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/env.h"
#include "base/path_text.h"

namespace app {
namespace fs = std::filesystem;

namespace {

// The order matters, because default_install_path takes the first of these that exists.
constexpr std::array<std::string_view, 3> kDesktopNames = {"Desktop", "Escritorio",
                                                           "OneDrive/Desktop"};
constexpr std::string_view kInstallFolderName = "Diablo II Vexmoor";

// The fixed folders on the system drive, each below the drive's root, by components so that
// they join the same way on every platform.
constexpr std::array<std::array<std::string_view, 2>, 5> kFixedFolders = {{
    {"Diablo II", ""},
    {"Games", "Diablo II"},
    {"Juegos", "Diablo II"},
    {"Program Files", "Diablo II"},
    {"Program Files (x86)", "Diablo II"},
}};

std::optional<fs::path> env_path(std::string_view name) {
  std::optional<std::string> value = base::env_var(name);
  if (!value) return std::nullopt;
  return base::path_from_text(*value);
}

// Readable metadata, links followed.
std::optional<fs::file_status> status_of(const fs::path& path) {
  // The error_code overload reports a failed lookup without throwing. The failure and a
  // non-existing target both become nullopt.
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return std::nullopt;
  return status;
}

bool is_game_file(const fs::path& path) {
  std::optional<fs::file_status> status = status_of(path);
  return status && !fs::is_directory(*status);
}

bool is_folder(const fs::path& path) {
  std::optional<fs::file_status> status = status_of(path);
  return status && fs::is_directory(*status);
}

bool holds_game(const fs::path& folder) {
  // Both files must exist and neither may be a directory. A folder with only one of them is not
  // reported.
  return is_game_file(folder / "Game.exe") && is_game_file(folder / "D2Client.dll");
}

// The drive's root: "C:" becomes "C:\" (a name with a leading separator keeps only the drive of
// the base). Without drive letters the variable names the root folder itself.
fs::path drive_root(const fs::path& drive) {
  // Example: "C:" has the root name "C:", so the result is "C:" plus the preferred separator.
  // Where paths have no root names, "/mnt" comes back unchanged.
  if (!drive.has_root_name()) return drive;
  fs::path root = drive.root_name();
  root += fs::path::preferred_separator;
  return root;
}

std::vector<fs::path> fixed_candidates() {
  std::vector<fs::path> candidates;
  if (std::optional<fs::path> drive = env_path("SystemDrive")) {
    for (const auto& components : kFixedFolders) {
      // Each folder starts from the root. The empty second component of the first entry is
      // skipped, so that folder sits directly under the root with no trailing separator.
      fs::path folder = drive_root(*drive);
      for (std::string_view component : components) {
        if (!component.empty()) folder /= component;
      }
      candidates.push_back(std::move(folder));
    }
  }
  if (std::optional<fs::path> profile = env_path("USERPROFILE")) {
    // This candidate is added even when SystemDrive is absent, and it always follows the drive
    // folders.
    candidates.push_back(*profile / "Documents" / "Diablo II");
  }
  return candidates;
}

// Direct sub-folders (links followed) in the order the file system lists them; unreadable
// entries and an unreadable folder are passed over.
std::vector<fs::path> sub_folders(const fs::path& dir) {
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator it(dir, error);
  // increment(error) keeps the walk from throwing. An error on opening or on any step ends the
  // loop, and the folders already found are kept.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    if (is_folder(it->path())) folders.push_back(it->path());
  }
  return folders;
}

std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> parts;
  // A leading separator adds an empty first component. So "\a" matches "/a" but not "a".
  if (!text.empty() && (text.front() == '\\' || text.front() == '/')) parts.emplace_back();
  std::size_t start = 0;
  // Running start up to and including size takes the last piece. Empty pieces between separators
  // are dropped. Example: "C:\x//y\" and "C:/x/y" both give {"C:", "x", "y"}.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool same_components(std::string_view a, std::string_view b) {
  return components(a) == components(b);
}

std::vector<fs::path> desktop_dirs() {
  std::vector<fs::path> dirs;
  std::optional<fs::path> profile = env_path("USERPROFILE");
  if (!profile) return dirs;
  for (std::string_view name : kDesktopNames) {
    fs::path dir = *profile / name;
    // Only existence is checked, with links followed, so a name that is a file also counts.
    if (status_of(dir)) dirs.push_back(std::move(dir));
  }
  return dirs;
}

fs::path default_install_path() {
  std::vector<fs::path> desktops = desktop_dirs();
  // Example: with USERPROFILE set and only the second desktop name present, the result is that
  // folder joined with the install folder name.
  if (!desktops.empty()) return desktops.front() / kInstallFolderName;
  if (std::optional<fs::path> profile = env_path("USERPROFILE")) {
    return *profile / kInstallFolderName;
  }
  // Without USERPROFILE the result is the bare relative name.
  return fs::path(kInstallFolderName);
}

std::vector<std::string> detect_installs() {
  std::vector<std::string> found;
  auto consider = [&](const fs::path& folder) {
    if (!holds_game(folder)) return;
    std::string text = base::path_text(folder);
    bool known = std::ranges::any_of(
        found, [&](const std::string& seen) { return same_components(seen, text); });
    if (!known) found.push_back(std::move(text));
  };
  for (const fs::path& folder : fixed_candidates()) consider(folder);
  for (const fs::path& desktop : desktop_dirs()) {
    for (const fs::path& folder : sub_folders(desktop)) consider(folder);
  }
  return found;
}

}  // namespace app

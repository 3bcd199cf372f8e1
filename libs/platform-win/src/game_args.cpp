/*
 * Builds the argument lists the game is started with, and joins a folder to a file name the
 * Windows way on any platform. windows_path_join supplies each DLL path. build_game_args adds the
 * optional windowed and second-DLL entries and then the caller's flags. build_safe_args always
 * gives one fixed windowed list.
 */
#include "platform_win/game_args.h"

namespace platform_win {
namespace {

// A drive letter followed by a colon alone, such as "C:", means the current folder on that drive,
// so no separator may follow it.
bool is_bare_drive(std::string_view folder) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return folder.size() == 2 && letter(folder[0]) && folder[1] == ':';
}

}  // namespace

std::string windows_path_join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!folder.empty() && !folder.ends_with('\\') && !folder.ends_with('/') && !is_bare_drive(folder))
    path += '\\';
  path += name;
  return path;
}

std::vector<std::string> build_game_args(std::string_view ip, std::string_view location, bool windowed,
                                         bool maphack, std::span<const std::string> flags) {
  std::vector<std::string> args{"-3dfx"};
  if (windowed) args.emplace_back("-w");
  args.insert(args.end(), {"-skiptobnet", "--realm", std::string(ip), "--loaddll",
                           windows_path_join(location, "tallis.dll")});
  if (maphack) args.insert(args.end(), {"--loaddll", windows_path_join(location, "BH.dll")});
  args.insert(args.end(), {"--tallis", "--bypass-checkrev"});
  // Only the exact flag "-w" is dropped, since `windowed` alone decides it; "-W" and " -w" pass
  // through, and other repeats such as "-skiptobnet" are kept.
  for (const std::string& flag : flags)
    if (flag != "-w") args.push_back(flag);
  return args;
}

std::vector<std::string> build_safe_args(std::string_view ip, std::string_view location) {
  return {"-w",        "-skiptobnet",
          "--realm",   std::string(ip),
          "--loaddll", windows_path_join(location, "tallis.dll"),
          "--tallis",  "--bypass-checkrev"};
}

}  // namespace platform_win

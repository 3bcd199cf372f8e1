// Another launcher changing one setting again and again, for the store tests:
//   settings_writer DIR auto_patch|launch_delay|windowed|maphack READY GO
// Creates READY, waits until GO exists (a minute at most), then changes the setting in the store
// of DIR 100 times: launch_delay to 1, 2, … 100, the others (windowed and maphack of the game "g")
// alternately false and true; so the last value is 100, or true. Exits 0, or 1 with the first
// error on standard error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <thread>

#include "base/path_text.h"
#include "launcher_core/store.h"
#include "test_support/temp_dir.h"

namespace {

std::expected<void, launcher_core::LauncherError> change(const launcher_core::ConfigStore& store,
                                                         std::string_view setting, std::uint64_t round) {
  const bool flag = round % 2 == 0;
  if (setting == "auto_patch") return launcher_core::update_auto_patch(store, flag);
  if (setting == "launch_delay") return launcher_core::update_launch_delay(store, round);
  if (setting == "windowed")
    return launcher_core::change_game(store, "g", [&](launcher_core::Game& game) { game.windowed = flag; });
  return launcher_core::change_game(store, "g", [&](launcher_core::Game& game) { game.maphack = flag; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string_view setting = argv[2];
  if (setting != "auto_patch" && setting != "launch_delay" && setting != "windowed" && setting != "maphack")
    return 2;
  test_support::write_file(base::path_from_text(argv[3]), "ready");
  const auto go = base::path_from_text(argv[4]);
  for (auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
       !std::filesystem::exists(go);) {
    if (std::chrono::steady_clock::now() >= give_up) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  launcher_core::ConfigStore store(base::path_from_text(argv[1]));
  // The other writer may win the lock many times in a row on a loaded machine.
  store.lock_patience = std::chrono::minutes(1);
  for (std::uint64_t round = 1; round <= 100; ++round) {
    auto changed = change(store, setting, round);
    if (!changed) {
      std::fprintf(stderr, "%s\n", launcher_core::to_string(changed.error()).c_str());
      return 1;
    }
  }
  return 0;
}

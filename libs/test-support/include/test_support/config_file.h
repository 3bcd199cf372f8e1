#pragma once
// The configuration file's one written form, as the writer and the configuration's tests expect it
// byte for byte: with one game of defaults, and with none.

#include <string_view>

namespace test_support {

// The game {"id": "example-id", "location": "C:\Games\Diablo II"} and every default.
inline constexpr std::string_view one_game_config = R"({
  "games": [
    {
      "id": "example-id",
      "location": "C:\\Games\\Diablo II",
      "instances": 1,
      "override_bh_cfg": false,
      "flags": [
        "-w",
        "-skiptobnet"
      ],
      "hd_version": "ninguno",
      "maphack_version": "ninguno",
      "windowed": true,
      "maphack": true
    }
  ],
  "launch_delay": 1000,
  "auto_patch": false
})";

inline constexpr std::string_view default_config = R"({
  "games": [],
  "launch_delay": 1000,
  "auto_patch": false
})";

}  // namespace test_support

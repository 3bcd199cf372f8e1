#pragma once
// The registry values that point the game at the realm, and its compatibility layer. All values
// live under HKEY_CURRENT_USER; each call opens (creating when missing), writes and closes its
// keys itself. The first failure ends a call and values written before it stay. No state, no lock;
// callable from any thread. Off Windows both report `Unsupported` and write nothing.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform_win/error.h"

namespace platform_win {

// Under "Software\Blizzard Entertainment\Diablo II": `BNETIP` = ip and `CmdLine` = "-skiptobnet"
// (REG_SZ); under "Software\Battle.net\Configuration": "Diablo II Battle.net Gateways" =
// realm_gateway_list(ip) (REG_MULTI_SZ). Failures are `Registry` with the system's text.
[[nodiscard]] std::expected<void, PlatformError> set_realm_registry(std::string_view ip);

// Under "Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers": a REG_SZ value named
// by `exe` exactly as given, data "DISABLENXSHOWUI". A path holding an unpaired surrogate fails
// with `Registry` "exe path is not valid UTF-8" and writes nothing.
[[nodiscard]] std::expected<void, PlatformError> set_compat_layer(const std::filesystem::path& exe);

// The game's gateway list for the realm: "1002", "01", ip, "-3", "Vexmoor", "".
[[nodiscard]] std::vector<std::string> realm_gateway_list(std::string_view ip);

// REG_MULTI_SZ data: every string with its 0 unit, then one more 0 unit.
[[nodiscard]] std::u16string pack_multi_sz(const std::vector<std::string>& strings);

}  // namespace platform_win

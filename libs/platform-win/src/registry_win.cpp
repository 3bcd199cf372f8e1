/*
 * Writes the realm values and the compatibility value into the current user's registry. RegKey
 * opens or creates a key, and with_key holds it for one write and then closes it. set_value hands
 * UTF-16 data, with its ending 0, to RegSetValueExW. OS status codes become base::IoError inside
 * detail and then Registry errors carrying the system's text at the public calls.
 */
#include "platform_win/registry.h"

#include <utility>

#include "base/utf8.h"
#include "platform_win/wide.h"
#include "registry_key_win.h"
#include "win_util.h"

namespace platform_win {
namespace detail {
namespace {

std::expected<void, base::IoError> set_value(HKEY key, std::string_view name, DWORD type,
                                             const std::u16string& data) {
  // The byte count covers every unit of `data`, including the 0 the callers' strings end with; the
  // gateway list is 33 units, so 66 bytes.
  LSTATUS status = ::RegSetValueExW(key, wide_ptr(to_wide(name)), 0, type,
                                    reinterpret_cast<const BYTE*>(data.data()),
                                    DWORD(data.size() * sizeof(char16_t)));
  if (status != ERROR_SUCCESS) return std::unexpected(base::IoError::from_os(int(status)));
  return {};
}

}  // namespace

std::expected<RegKey, base::IoError> RegKey::open(std::string_view subkey) {
  HKEY key = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, wide_ptr(to_wide(subkey)), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(base::IoError::from_os(int(status)));
  return RegKey(key);
}

RegKey::~RegKey() {
  // A moved-from RegKey holds null, so its destructor closes nothing.
  if (key_) ::RegCloseKey(key_);
}

std::expected<void, base::IoError> reg_set_string(HKEY key, std::string_view name, std::string_view value) {
  return set_value(key, name, REG_SZ, to_wide(value));
}

}  // namespace detail

namespace {

constexpr std::string_view game_key = "Software\\Blizzard Entertainment\\Diablo II";
constexpr std::string_view battle_net_key = "Software\\Battle.net\\Configuration";
constexpr std::string_view layers_key = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

std::expected<void, PlatformError> registry_result(const std::expected<void, base::IoError>& written) {
  if (!written) return std::unexpected(PlatformError::registry(base::to_string(written.error())));
  return {};
}

// One key opened for one write and closed after it, whatever the write gave.
template <typename Write>
std::expected<void, PlatformError> with_key(std::string_view subkey, Write write) {
  auto key = detail::RegKey::open(subkey);
  if (!key) return std::unexpected(PlatformError::registry(base::to_string(key.error())));
  return write(key->get());
}

std::expected<void, PlatformError> write_string(std::string_view subkey, std::string_view name,
                                                std::string_view value) {
  return with_key(subkey, [&](HKEY key) { return registry_result(detail::reg_set_string(key, name, value)); });
}

}  // namespace

std::expected<void, PlatformError> set_realm_registry(std::string_view ip) {
  // Each write opens its key afresh, and a failure returns at once; if CmdLine fails, the BNETIP
  // already written stays.
  if (auto written = write_string(game_key, "BNETIP", ip); !written) return written;
  if (auto written = write_string(game_key, "CmdLine", "-skiptobnet"); !written) return written;
  return with_key(battle_net_key, [&](HKEY key) {
    return registry_result(detail::set_value(key, "Diablo II Battle.net Gateways", REG_MULTI_SZ,
                                             pack_multi_sz(realm_gateway_list(ip))));
  });
}

std::expected<void, PlatformError> set_compat_layer(const std::filesystem::path& exe) {
  return with_key(layers_key, [&](HKEY key) -> std::expected<void, PlatformError> {
    // On Windows the native path is wchar_t UTF-16, viewed here as char16_t without a copy.
    std::u16string_view units(reinterpret_cast<const char16_t*>(exe.native().data()), exe.native().size());
    // This check runs after with_key has opened the key, so a missing key may already have been
    // created even though no value is written.
    if (!base::is_valid_utf16(units)) return std::unexpected(PlatformError::registry("exe path is not valid UTF-8"));
    // The value name is the path exactly as given, so two spellings of one file make two separate
    // values.
    return registry_result(detail::reg_set_string(key, base::from_utf16_lossy(units), "DISABLENXSHOWUI"));
  });
}

}  // namespace platform_win

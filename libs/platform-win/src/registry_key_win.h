#pragma once
#include <windows.h>

#include <expected>
#include <string_view>

#include "base/io_error.h"

namespace platform_win::detail {

// An open registry key under HKEY_CURRENT_USER, closed by the destructor.
class RegKey {
 public:
  // RegCreateKeyExW with REG_OPTION_NON_VOLATILE and KEY_ALL_ACCESS: opens the key, or creates it
  // with its missing parents. The error is the returned status.
  [[nodiscard]] static std::expected<RegKey, base::IoError> open(std::string_view subkey);

  RegKey(RegKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  RegKey& operator=(RegKey&&) = delete;
  RegKey(const RegKey&) = delete;
  ~RegKey();

  [[nodiscard]] HKEY get() const { return key_; }

 private:
  explicit RegKey(HKEY key) : key_(key) {}
  HKEY key_;
};

// Writes `value` as REG_SZ under `name`; the error is the status RegSetValueExW returned.
[[nodiscard]] std::expected<void, base::IoError> reg_set_string(HKEY key, std::string_view name,
                                                                std::string_view value);

}  // namespace platform_win::detail

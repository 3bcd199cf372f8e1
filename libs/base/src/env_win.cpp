/*
 * Reads a variable through GetEnvironmentVariableW into a UTF-16 buffer grown on demand, and
 * returns it as UTF-8 only when it has no unpaired surrogate.
 */
#include <windows.h>

#include "base/env.h"
#include "base/utf8.h"

namespace base {

std::optional<std::string> env_var(std::string_view name) {
  std::u16string wide_name = to_utf16(name);
  auto* key = reinterpret_cast<const wchar_t*>(wide_name.c_str());
  std::u16string value(256, u'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD length = ::GetEnvironmentVariableW(key, reinterpret_cast<wchar_t*>(value.data()),
                                             static_cast<DWORD>(value.size()));
    // Zero means either unset or set to an empty value, which comes back as an empty string.
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      value.clear();
      break;
    }
    // A count below the buffer size is the value's length without its NUL.
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // too small: `length` counts the terminating NUL
  }
  if (!is_valid_utf16(value)) return std::nullopt;
  return from_utf16_lossy(value);
}

}  // namespace base

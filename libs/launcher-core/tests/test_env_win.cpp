/*
 * Converts the name and value from UTF-8 to UTF-16 and calls SetEnvironmentVariableW; a null value
 * passes null, which removes the variable.
 */
#include <windows.h>

#include "base/utf8.h"
#include "test_env.h"

namespace launcher_core::test {

void set_env(const char* name, const char* value) {
  auto wide_name = base::to_utf16(name);
  auto wide_value = base::to_utf16(value ? value : "");
  ::SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wide_name.c_str()),
                            value ? reinterpret_cast<const wchar_t*>(wide_value.c_str()) : nullptr);
}

}  // namespace launcher_core::test

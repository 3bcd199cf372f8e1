#include <windows.h>

#include "base/utf8.h"
#include "test_support/scoped_env.h"

namespace test_support {

// SetEnvironmentVariableW, unlike _putenv, keeps a variable set to the empty text.
void set_env(const std::string& name, const std::optional<std::string>& value) {
  std::u16string wide_name = base::to_utf16(name);
  std::u16string wide_value = value ? base::to_utf16(*value) : std::u16string();
  ::SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wide_name.c_str()),
                            value ? reinterpret_cast<const wchar_t*>(wide_value.c_str()) : nullptr);
}

}  // namespace test_support

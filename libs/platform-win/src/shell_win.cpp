/*
 * Runs one ShellExecuteW request and turns its result into success or a Spawn error.
 */
#include "shell_win.h"

#include <windows.h>
#include <shellapi.h>

#include "win_util.h"

namespace platform_win::detail {

std::expected<void, PlatformError> shell_execute(const std::u16string& verb, const std::u16string& file,
                                                 const std::u16string* parameters,
                                                 const std::u16string* folder) {
  HINSTANCE result = ::ShellExecuteW(nullptr, wide_ptr(verb), wide_ptr(file),
                                     parameters ? wide_ptr(*parameters) : nullptr,
                                     folder ? wide_ptr(*folder) : nullptr, SW_SHOWNORMAL);
  // ShellExecuteW signals success only by a result above 32. For 32 or less the text comes from
  // GetLastError, read before any other call.
  if (reinterpret_cast<INT_PTR>(result) > 32) return {};
  return std::unexpected(PlatformError::spawn(os_error_text(::GetLastError())));
}

}  // namespace platform_win::detail

#pragma once
#include <expected>
#include <string>

#include "platform_win/error.h"

namespace platform_win::detail {

// ShellExecuteW with no owner window and SW_SHOWNORMAL. Each text carries its 0 unit; a null
// `parameters` or `folder` is passed as null. A result of 32 or less is `Spawn` with the text of
// the code GetLastError gives right after the call.
[[nodiscard]] std::expected<void, PlatformError> shell_execute(const std::u16string& verb,
                                                               const std::u16string& file,
                                                               const std::u16string* parameters,
                                                               const std::u16string* folder);

}  // namespace platform_win::detail

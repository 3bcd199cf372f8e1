#pragma once
// Text conversions for Windows calls. Both work on every platform.

#include <string>
#include <string_view>

namespace platform_win {

// UTF-8 text as the UTF-16 units Windows takes, followed by one 0 unit that is part of the result
// (size() counts it: "" gives {0}). A 0 inside the text is copied like any other character;
// invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::u16string to_wide(std::string_view text);

// Exactly the given UTF-16 units as UTF-8 (no terminator is looked for); every unpaired surrogate
// becomes U+FFFD. Never fails.
[[nodiscard]] std::string from_wide_lossy(std::u16string_view units);

}  // namespace platform_win

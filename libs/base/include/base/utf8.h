#pragma once
// UTF-8 checks and conversions used wherever outside text enters the system.

#include <string>
#include <string_view>

namespace base {

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of one code point (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t c);

// The text with every maximal invalid sequence replaced by one U+FFFD.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
[[nodiscard]] std::u16string to_utf16(std::string_view text);

// UTF-16 to UTF-8, each unpaired surrogate replaced by U+FFFD.
[[nodiscard]] std::string from_utf16_lossy(std::u16string_view text);

// True when the UTF-16 text holds no unpaired surrogate.
[[nodiscard]] bool is_valid_utf16(std::u16string_view text);

}  // namespace base

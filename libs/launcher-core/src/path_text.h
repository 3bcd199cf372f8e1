#pragma once
// Paths and the UTF-8 texts that name them. Windows paths are wide: building a path from a narrow
// string there would use the ANSI code page, and printing one could throw on a lone surrogate.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace launcher_core::detail {

[[nodiscard]] inline std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

[[nodiscard]] inline std::string native_text(const std::string& native) {
  return base::to_utf8_lossy(native);
}
[[nodiscard]] inline std::string native_text(const std::wstring& native) {
  return base::from_utf16_lossy(
      std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
}

// The path as UTF-8; what is not valid Unicode shows as U+FFFD.
[[nodiscard]] inline std::string path_text(const std::filesystem::path& path) {
  return native_text(path.native());
}

}  // namespace launcher_core::detail

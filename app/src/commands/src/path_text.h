#pragma once
// Paths as UTF-8 texts and back: Windows paths are UTF-16, elsewhere they are bytes.

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/utf8.h"

namespace app {
namespace detail {

template <class Native>
std::string native_text(const Native& native) {
  if constexpr (std::is_same_v<typename Native::value_type, wchar_t>) {
    return base::from_utf16_lossy(
        std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
  } else {
    return base::to_utf8_lossy(native);
  }
}

template <class Native>
Native text_native(std::string_view text) {
  if constexpr (std::is_same_v<typename Native::value_type, wchar_t>) {
    std::u16string wide = base::to_utf16(text);
    return Native(wide.begin(), wide.end());
  } else {
    return Native(text);
  }
}

}  // namespace detail

// A path as reply text: unpaired UTF-16 surrogates (Windows) or invalid UTF-8 become U+FFFD.
[[nodiscard]] inline std::string path_text(const std::filesystem::path& path) {
  return detail::native_text(path.native());
}

// A UTF-8 text as a path.
[[nodiscard]] inline std::filesystem::path text_path(std::string_view text) {
  return detail::text_native<std::filesystem::path::string_type>(text);
}

}  // namespace app

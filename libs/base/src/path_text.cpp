/*
 * Converts between paths and UTF-8 text: where path characters are wchar_t the path is taken as
 * UTF-16 and goes through to_utf16 and from_utf16_lossy; otherwise its bytes are taken as UTF-8,
 * with invalid sequences replaced only when read out.
 */
#include "base/path_text.h"

#include <type_traits>

#include "base/utf8.h"

namespace base {
namespace {

// Templates, so that only the branch for this platform's path characters is compiled.
template <class Native>
constexpr bool is_wide = std::is_same_v<typename Native::value_type, wchar_t>;

template <class Native>
std::u16string_view as_utf16(const Native& native) {
  // Reinterprets wchar_t as char16_t; it is reached only from the wide branches, where wchar_t
  // holds UTF-16 units.
  return {reinterpret_cast<const char16_t*>(native.data()), native.size()};
}

template <class Native>
Native native_of(std::string_view text) {
  if constexpr (is_wide<Native>) {
    std::u16string wide = to_utf16(text);
    return Native(wide.begin(), wide.end());
  } else {
    // The bytes are kept unchanged, so invalid UTF-8 in text stays in the path name.
    return Native(text);
  }
}

template <class Native>
std::string text_of(const Native& native) {
  if constexpr (is_wide<Native>) {
    return from_utf16_lossy(as_utf16(native));
  } else {
    return to_utf8_lossy(native);
  }
}

template <class Native>
bool is_unicode(const Native& native) {
  if constexpr (is_wide<Native>) {
    return is_valid_utf16(as_utf16(native));
  } else {
    return is_valid_utf8(native);
  }
}

}  // namespace

std::filesystem::path path_from_text(std::string_view text) {
  return native_of<std::filesystem::path::string_type>(text);
}

std::string path_text(const std::filesystem::path& path) { return text_of(path.native()); }

// True when path_text loses nothing, so path_from_text of its result gives back the same path.
bool is_unicode_path(const std::filesystem::path& path) { return is_unicode(path.native()); }

}  // namespace base

#pragma once
// Texts and paths: manifest paths and folders are UTF-8 text, the file system takes native paths.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace patcher::detail {

inline std::filesystem::path to_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Native path texts as UTF-8 (POSIX bytes, Windows UTF-16); what is not valid Unicode shows as
// U+FFFD.
inline std::string lossy_text(std::string_view native) { return base::to_utf8_lossy(native); }
inline std::string lossy_text(std::wstring_view native) {
  return base::from_utf16_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
}
inline bool is_valid_text(std::string_view native) { return base::is_valid_utf8(native); }
inline bool is_valid_text(std::wstring_view native) {
  return base::is_valid_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
}

inline std::string path_text(const std::filesystem::path& path) { return lossy_text(path.native()); }

// Presence as the install steps see it: the path's information can be read, following links,
// whatever the object is. Any failure of the query counts as absent.
inline bool is_present(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace patcher::detail

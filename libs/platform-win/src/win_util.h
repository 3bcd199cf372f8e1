#pragma once
// Small Windows helpers shared by the *_win.cpp files.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/io_error.h"

namespace platform_win::detail {

inline const wchar_t* wide_ptr(const std::u16string& units) {
  return reinterpret_cast<const wchar_t*>(units.c_str());
}

// A path's UTF-16 units as Windows holds them (unpaired surrogates kept), then one 0 unit.
inline std::u16string path_units(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  std::u16string units(native.begin(), native.end());
  units.push_back(u'\0');
  return units;
}

// "{system message} (os error {code})".
inline std::string os_error_text(DWORD code) { return base::to_string(base::IoError::from_os(int(code))); }

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};
// A kernel handle closed on every path; never holds INVALID_HANDLE_VALUE.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace platform_win::detail

#pragma once
// Paths and the UTF-8 texts that name them. Windows paths are UTF-16: building one from a narrow
// string there would use the ANSI code page, and printing one could throw on an unpaired
// surrogate. POSIX paths are bytes, taken and given as they are.

#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// A UTF-8 text as a path; on Windows an invalid sequence becomes U+FFFD.
[[nodiscard]] std::filesystem::path path_from_text(std::string_view text);

// The path as UTF-8 text; what is not valid Unicode (bytes on POSIX, unpaired surrogates on
// Windows) shows as U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// Whether path_text gives the path without loss.
[[nodiscard]] bool is_unicode_path(const std::filesystem::path& path);

}  // namespace base

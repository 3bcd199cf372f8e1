#pragma once
// The file operations of the install steps, one implementation per platform.

#include <expected>
#include <filesystem>

#include "base/io_error.h"

namespace patcher::detail {

// Takes the read-only attribute off an existing file or folder, keeping its other attributes.
// Best effort: a failure is not reported.
void clear_readonly(const std::filesystem::path& path);

// Renames `from` to `to`, replacing an existing file at `to`. Never replaces a folder.
[[nodiscard]] std::expected<void, base::IoError> replace_file(const std::filesystem::path& from,
                                                              const std::filesystem::path& to);

// Deletes a file, read-only ones included; a folder is refused.
[[nodiscard]] std::expected<void, base::IoError> delete_file(const std::filesystem::path& path);

}  // namespace patcher::detail

#pragma once

#include <expected>
#include <filesystem>

#include "base/io_error.h"

namespace launcher_core::detail {

// Flushes the folder's entries to the device, so that a rename into it survives a power loss.
// Windows renames with write-through instead, and this does nothing there.
[[nodiscard]] std::expected<void, base::IoError> sync_dir(const std::filesystem::path& dir);

}  // namespace launcher_core::detail

#pragma once

#include <filesystem>

namespace launcher_core::detail {

// Flushes the folder's entries to the device where its file system can, so that a rename into it
// survives a power loss; some cannot (FUSE and 9p ones may fail, others have nothing to flush),
// and then nothing is done. Windows renames with write-through instead, and this does nothing
// there.
void sync_dir(const std::filesystem::path& dir);

}  // namespace launcher_core::detail

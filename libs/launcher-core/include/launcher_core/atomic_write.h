#pragma once
// How every file of the configuration folder is replaced, so that a kill, a full disk or a power
// loss leaves either the old file or the new one, never a torn one.

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/file.h"
#include "base/io_error.h"

namespace launcher_core {

// Writes all of `data` to an open file; `base::File::write_all` unless a test puts a failing
// write in its place.
using WriteAll = std::function<std::expected<void, base::IoError>(base::File&, std::string_view data)>;

// Makes `content` the whole of `target`: the bytes go to a new file with a name of its own in the
// target's folder (created exclusively, so nothing already there, a link or a folder, is written
// through or stands in the way), are flushed to the device, and the file is renamed over `target`;
// on POSIX the folder is then flushed too, so that the new name survives a power loss. Once the
// rename is done the write has succeeded: a flush of the folder that fails (some FUSE and 9p file
// systems cannot) is not reported. On failure the temporary file is removed and `target` is as it
// was. Safe to call from several
// threads and processes at once: the last rename wins. In the configuration folder it runs under
// a `ConfigWriteLock` (store.h), which is what lets a later writer delete what a killed one left.
[[nodiscard]] std::expected<void, base::IoError> write_atomically(const std::filesystem::path& target,
                                                                  std::string_view content,
                                                                  const WriteAll& write = {});

}  // namespace launcher_core

#pragma once
// The file operations of the install steps, one implementation per platform. None of them writes
// through a link: they act on the directory entry at the given path. Links to folders met on the
// way to that entry are followed as usual (a player may keep `data/` on another disk).

#include <expected>
#include <filesystem>

#include "base/file.h"
#include "base/io_error.h"

namespace patcher::detail {

// Deletes the file or link at `path`; a missing entry is fine, a folder is left alone.
[[nodiscard]] std::expected<void, base::IoError> remove_entry(const std::filesystem::path& path);

// Takes the read-only attribute off an existing file or folder, keeping its other attributes. A
// link is left as it is, so the file it points to keeps its attributes. Best effort: a failure is
// not reported.
void clear_readonly(const std::filesystem::path& path);

// Renames `from` to `to`, replacing an existing file or link at `to`. Never replaces a folder.
[[nodiscard]] std::expected<void, base::IoError> replace_file(const std::filesystem::path& from,
                                                              const std::filesystem::path& to);

// Deletes a file, read-only ones included; a link is deleted, not what it points to; a folder is
// refused.
[[nodiscard]] std::expected<void, base::IoError> delete_file(const std::filesystem::path& path);

// Presence as the install steps see it: the path's information can be read, following links,
// whatever the object is. Any failure of the query counts as absent.
inline bool is_present(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace patcher::detail

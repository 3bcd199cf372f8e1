#pragma once
// The one way a file is written beside its target and then renamed over it: a new file with a
// name of its own in the target's folder, created exclusively and never through a link, so that
// nothing already there (a file, a link, a dangling link, a folder, another writer's file) is
// written through, truncated or shared. Two writers of one target never meet in one file.

#include <expected>
#include <filesystem>
#include <set>
#include <string_view>

#include "base/file.h"
#include "base/io_error.h"

namespace base {

class TempFile {
 public:
  // Creates `{prefix}{16 hex digits}{suffix}` (the digits random) open for reading and writing, as
  // `OpenMode::CreateNew` does; a name that is taken is passed over for another.
  [[nodiscard]] static std::expected<TempFile, IoError> create(const std::filesystem::path& prefix,
                                                               std::string_view suffix);
  // "{target's name}.{16 hex digits}.tmp" beside `target`.
  [[nodiscard]] static std::expected<TempFile, IoError> beside(const std::filesystem::path& target);

  // Deletes the files `create` names, `{prefix}{16 hex digits}{suffix}`, in the prefix's folder:
  // what a writer killed before its rename left. Only plain files match (a link is left, never
  // followed, and so is a folder); a file that cannot be deleted stays. Call it only where no live
  // writer of these names can exist.
  static void remove_stale(const std::filesystem::path& prefix, std::string_view suffix);
  // `remove_stale` for many prefixes of one folder, reading the folder once: deletes in `folder`
  // the plain files `{head}{16 hex digits}{suffix}` for every `head` in `heads` (file names).
  using Names = std::set<std::filesystem::path::string_type, std::less<>>;
  static void remove_stale_in(const std::filesystem::path& folder, const Names& heads, std::string_view suffix);
  // `remove_stale` of the names `beside(target)` makes.
  static void remove_stale_beside(const std::filesystem::path& target);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Closes and deletes the file unless it was renamed or kept.
  ~TempFile();

  [[nodiscard]] File& file() { return file_; }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // Closes the file and renames it over `target` (`replace_file`). Afterwards the name is the
  // target's and nothing is deleted. On failure the file stays, to be deleted as usual.
  [[nodiscard]] std::expected<void, IoError> rename_over(const std::filesystem::path& target);
  // Gives up the name: the destructor then only closes the file (renamed by other means, or left
  // in place for good).
  void release() { path_.clear(); }

 private:
  TempFile(File file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
  void discard();

  File file_;
  std::filesystem::path path_;  // empty once renamed or kept
};

}  // namespace base

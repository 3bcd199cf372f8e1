#pragma once
// A file handle opened with the sharing the system needs: on Windows other processes may read,
// write and delete the file while we hold it, as they may on POSIX.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "base/io_error.h"

namespace base {

enum class OpenMode {
  Read,        // existing file, read only; opening never waits (for a FIFO's writer, say)
  Write,       // created or truncated, write only
  Append,      // created if missing, every write at the end
  CreateNew,   // created for reading and writing; fails when anything is at the name, a link
               // or a dangling link included, so nothing is ever written through a link
  ReadPinned,  // existing file, read only; on Windows nobody may write, rename or delete it
               // while it is open (POSIX has no such sharing)
};

class File {
 public:
  [[nodiscard]] static std::expected<File, IoError> open(const std::filesystem::path& path,
                                                         OpenMode mode);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Bytes read into `buffer`; 0 at the end of the file.
  [[nodiscard]] std::expected<std::size_t, IoError> read(std::span<char> buffer);
  // Bytes taken from `data`, possibly fewer than offered.
  [[nodiscard]] std::expected<std::size_t, IoError> write(std::span<const char> data);
  // Repeats partial writes; a write that takes nothing fails with "failed to write whole buffer".
  [[nodiscard]] std::expected<void, IoError> write_all(std::span<const char> data);
  // Moves the position back to the start, to read what was written.
  [[nodiscard]] std::expected<void, IoError> rewind();
  // Sets the permission bits on the open file (POSIX `fchmod`); Windows files have none.
  [[nodiscard]] std::expected<void, IoError> set_mode(unsigned mode);
  // Flushes the file's data to the storage device.
  [[nodiscard]] std::expected<void, IoError> sync();
  // The size of a regular file (or a link to one); an error for a folder, a device or a pipe.
  [[nodiscard]] std::expected<std::uint64_t, IoError> regular_size();
  // Closes now and reports a failure to close; the destructor closes silently otherwise.
  [[nodiscard]] std::expected<void, IoError> close();
  [[nodiscard]] bool is_open() const { return handle_ != -1; }

 private:
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// The whole file, read with the sharing above.
[[nodiscard]] std::expected<std::string, IoError> read_file(const std::filesystem::path& path);

// The whole of a regular file of at most `limit` bytes. Anything else (a folder, a FIFO, a link to
// a device) fails without being read; a bigger file fails with `ErrorKind::FileTooLarge`.
[[nodiscard]] std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path,
                                                                    std::uint64_t limit);

}  // namespace base

#include "launcher_core/atomic_write.h"

#include "base/temp_file.h"
#include "sync_dir.h"

namespace launcher_core {
namespace {

std::expected<void, base::IoError> write_flushed(base::File& file, std::string_view content, const WriteAll& write) {
  if (auto written = write ? write(file, content) : file.write_all(content); !written) return written;
  return file.sync();
}

}  // namespace

// The temporary file is "{name}.{16 hex digits}.tmp": unique per write, so that two writers, or a
// leftover of a killed one, never share it.
std::expected<void, base::IoError> write_atomically(const std::filesystem::path& target, std::string_view content,
                                                    const WriteAll& write) {
  auto temp = base::TempFile::beside(target);
  if (!temp) return std::unexpected(temp.error());
  if (auto written = write_flushed(temp->file(), content, write); !written) return written;
  if (auto renamed = temp->rename_over(target); !renamed) return renamed;
  // The new file is in place, and the write has succeeded whether or not the folder's flush does.
  detail::sync_dir(target.parent_path());
  return {};
}

}  // namespace launcher_core

#include <map>
#include <optional>
#include <vector>

#include "base/file.h"
#include "base/fs.h"
#include "base/path_text.h"
#include "base/temp_file.h"
#include "file_ops.h"
#include "patcher/apply.h"
#include "piece_digest.h"

namespace patcher {
namespace {

constexpr std::size_t piece_size = 64 * 1024;
// Pieces in flight between receiving and hashing (1 MiB): enough for receiving to go on while
// the hashing thread waits for a processor on a busy machine; 4 were measurably too few there.
constexpr std::size_t pieces_in_flight = 16;

std::unexpected<PatchError> io_error(std::filesystem::path path, base::IoError source) {
  return std::unexpected(PatchError{PatchError::Io{std::move(path), std::move(source)}});
}

// Streams the body into `tmp`, each piece written before the next is read. When verifying,
// `digest` is fed with exactly the bytes written through this handle, on its own thread, which
// gives the digest of the file without reading it a second time (nor by name) and without holding
// up receiving.
std::expected<void, PatchError> write_body(http::Response& response, base::TempFile& tmp,
                                           detail::PieceDigest* digest,
                                           const std::function<void(std::uint64_t)>& on_piece) {
  base::File* file = &tmp.file();
  std::vector<char> own_buffer(digest ? 0 : piece_size);
  std::uint64_t bytes_done = 0;
  for (;;) {
    std::span<char> buffer = digest ? digest->next_buffer() : std::span<char>(own_buffer);
    auto n = response.read(buffer);
    if (!n) return io_error(tmp.path(), n.error());
    if (*n == 0) break;
    auto piece = std::span<const char>(buffer).first(*n);
    if (auto written = file->write_all(piece); !written) return io_error(tmp.path(), written.error());
    if (digest) digest->submit(*n);
    bytes_done += *n;
    on_piece(bytes_done);
  }
  if (auto closed = file->close(); !closed) return io_error(tmp.path(), closed.error());
  return {};
}

// A file of its own beside the target, named after `temp_path` ("Game.exe.tmp.{16 hex digits}"),
// so that two installs of one folder never write into one file. A leftover at the plain name (of
// an earlier version) is removed first, the entry itself when it is a link.
std::expected<base::TempFile, PatchError> create_temp(const std::filesystem::path& plain) {
  if (auto removed = detail::remove_entry(plain); !removed) return io_error(plain, removed.error());
  std::filesystem::path prefix = plain;
  prefix += ".";
  auto tmp = base::TempFile::create(prefix, "");
  if (!tmp) return io_error(plain, tmp.error());
  return std::move(*tmp);
}

}  // namespace

std::string download_url(std::string_view base_url, std::string_view path) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  while (path.starts_with('/')) path.remove_prefix(1);
  std::string url(base_url);
  url += '/';
  url += path;
  return url;
}

std::filesystem::path temp_path(const std::filesystem::path& local) {
  using Native = std::filesystem::path::string_type;
  const Native name = local.filename().native();
  std::size_t dot = name.rfind('.');
  Native stem = name;
  Native extension;
  if (dot != Native::npos && dot != 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot + 1);
    if (!base::is_unicode_path(extension)) extension.clear();
  }
  Native temp_name = stem;
  temp_name += '.';
  temp_name += extension;
  temp_name += base::path_from_text(".tmp").native();
  return local.parent_path() / temp_name;
}

void remove_stale_temporaries(std::span<const Manifest> manifests, std::string_view install_root) {
  std::map<std::filesystem::path, base::TempFile::Names> heads_by_folder;
  for (const auto& manifest : manifests) {
    for (const auto& file : manifest.files) {
      auto local = local_path(install_root, file.path);
      if (!local || !local->has_filename()) continue;
      auto plain = temp_path(*local);
      auto head = plain.filename();
      head += ".";
      heads_by_folder[plain.parent_path()].insert(head.native());
    }
  }
  for (const auto& [folder, heads] : heads_by_folder) base::TempFile::remove_stale_in(folder, heads, "");
}

std::expected<void, PatchError> apply_download(std::string_view base_url, const DiffEntry::Download& entry,
                                               std::string_view install_root, std::string_view channel,
                                               const ProgressCallback& on_progress, const http::Options& options) {
  const std::string file_url = download_url(base_url, entry.path);
  auto local = local_path(install_root, entry.path);
  if (!local) return io_error(base::path_from_text(entry.path), local.error());
  auto report = [&](PatchEvent event) { on_progress(PatchProgress{std::string(channel), std::move(event)}); };

  if (auto parent = local->parent_path(); !parent.empty()) {
    if (auto made = base::create_dir_all(parent); !made) return io_error(parent, made.error());
  }
  report({PatchEvent::DownloadStart{entry.path, entry.size}});
  auto response = http::get(file_url, options);
  if (!response) return std::unexpected(PatchError{PatchError::Http{file_url, response.error()}});

  // Every failure from here on deletes the temporary file: its name is never used again.
  auto tmp = create_temp(temp_path(*local));
  if (!tmp) return std::unexpected(tmp.error());
  std::optional<detail::PieceDigest> digest;
  if (!entry.ignore_hash) digest.emplace(piece_size, pieces_in_flight);
  auto written = write_body(*response, *tmp, digest ? &*digest : nullptr, [&](std::uint64_t bytes_done) {
    report({PatchEvent::Download{entry.path, bytes_done, entry.size}});
  });
  if (!written) return written;
  if (digest) {
    std::string actual = digest->finish_hex();
    if (actual != entry.hash)
      return std::unexpected(PatchError{PatchError::HashMismatch{entry.path, entry.hash, std::move(actual)}});
  }
  if (detail::is_present(*local)) detail::clear_readonly(*local);
  if (auto replaced = detail::replace_file(tmp->path(), *local); !replaced) return io_error(*local, replaced.error());
  tmp->release();
  report({PatchEvent::Verify{entry.path}});
  return {};
}

std::expected<void, PatchError> apply_delete(const DiffEntry::Delete& entry, std::string_view install_root,
                                             std::string_view channel, const ProgressCallback& on_progress) {
  auto local = local_path(install_root, entry.path);
  if (!local) return io_error(base::path_from_text(entry.path), local.error());
  if (detail::is_present(*local)) {
    if (auto deleted = detail::delete_file(*local); !deleted) return io_error(*local, deleted.error());
  }
  on_progress(PatchProgress{std::string(channel), PatchEvent{PatchEvent::Delete{entry.path}}});
  return {};
}

}  // namespace patcher

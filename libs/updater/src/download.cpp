/*
 * Streams an HTTP GET into an open file in 64 KiB pieces, bounding its size twice: by the declared
 * content length before any event, and by a running count of the bytes received. Callers hear
 * Started, one Progress for each piece written, and Finished only when the whole body was written
 * and synced.
 */
#include "updater/download.h"

#include <string>
#include <vector>

#include "base/file.h"
#include "update_error.h"

namespace updater {
namespace {

constexpr std::size_t piece_size = 64 * 1024;

UpdateError too_big(std::string_view url, std::uint64_t limit) {
  return detail::error(UpdateError::Kind::TooBig, "the update at " + std::string(url) + " is larger than " +
                                                      std::to_string(limit) + " bytes");
}

std::expected<void, UpdateError> write_body(http::Response& response, std::string_view url, base::File& file,
                                            const std::filesystem::path& temp, std::uint64_t limit,
                                            const DownloadCallback& on_event) {
  std::vector<char> buffer(piece_size);
  std::uint64_t received = 0;
  for (;;) {
    // Reads until a read returns zero bytes; a read error is reported with the response's own
    // address.
    auto n = response.read(buffer);
    if (!n) {
      return std::unexpected(
          detail::error(UpdateError::Kind::Http,
                        "update download failed: " + response.url() + ": " + base::to_string(n.error())));
    }
    if (*n == 0) break;
    received += *n;
    // The count is checked before writing, so no piece past the limit reaches the file: with a
    // limit of 100000 and two full 65536-byte reads, the second fails and the file keeps 65536
    // bytes.
    if (received > limit) return std::unexpected(too_big(url, limit));
    if (auto written = file.write_all(std::span<const char>(buffer).first(*n)); !written) {
      return std::unexpected(detail::io_error(temp, written.error()));
    }
    on_event({.kind = DownloadEvent::Kind::Progress, .chunk_length = *n});
  }
  // Flushes the file to disk before success is reported; a sync failure is an Io error.
  if (auto synced = file.sync(); !synced) return std::unexpected(detail::io_error(temp, synced.error()));
  return {};
}

}  // namespace

std::expected<void, UpdateError> download(std::string_view url, base::File& file, const std::filesystem::path& path,
                                          std::uint64_t limit, const http::Options& options,
                                          const DownloadCallback& on_event) {
  auto response = http::get(url, options);
  if (!response) return std::unexpected(detail::http_error(response.error()));
  auto length = response->content_length();
  // Without a content length, only the running count bounds the body.
  if (length && *length > limit) return std::unexpected(too_big(url, limit));
  on_event({.kind = DownloadEvent::Kind::Started, .content_length = length});
  if (auto written = write_body(*response, url, file, path, limit, on_event); !written) return written;
  on_event({.kind = DownloadEvent::Kind::Finished});
  return {};
}

}  // namespace updater

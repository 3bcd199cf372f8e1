#pragma once
// Downloading an artefact into a temporary file, with a size bound and progress events.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/file.h"
#include "http/http.h"
#include "updater/update_error.h"

namespace updater {

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length = {};  // Started: as the server declared it
  std::uint64_t chunk_length = 0;                    // Progress: bytes received in this piece
};

// Called on the downloading thread; should return quickly.
using DownloadCallback = std::function<void(const DownloadEvent&)>;

inline constexpr std::uint64_t default_download_limit = 512ull << 20;

// GETs `url` into `file`, a new file open at `path` (named in errors): Started once the answer's
// head is in, Progress per piece written, Finished once the file is complete and flushed. More
// than `limit` bytes, declared or received, fails with TooBig.
[[nodiscard]] std::expected<void, UpdateError> download(std::string_view url, base::File& file,
                                                        const std::filesystem::path& path, std::uint64_t limit,
                                                        const http::Options& options,
                                                        const DownloadCallback& on_event);

}  // namespace updater

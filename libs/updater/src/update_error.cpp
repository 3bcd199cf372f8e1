/*
 * Builds UpdateError values, prefixing I/O errors with the path and HTTP errors with a fixed
 * phrase.
 */
#include "update_error.h"

namespace updater::detail {

UpdateError error(UpdateError::Kind kind, std::string message) { return {kind, std::move(message)}; }

// The path is taken through `u8string` and copied byte by byte, so the text is UTF-8 whatever the
// native path encoding.
std::string path_text(const std::filesystem::path& path) {
  auto text = path.u8string();
  return {text.begin(), text.end()};
}

UpdateError io_error(const std::filesystem::path& path, const base::IoError& source) {
  return error(UpdateError::Kind::Io, "io error at " + path_text(path) + ": " + base::to_string(source));
}

UpdateError http_error(const http::Error& source) {
  return error(UpdateError::Kind::Http, "update request failed: " + http::to_string(source));
}

}  // namespace updater::detail

#pragma once
// The patcher's error: fetching or reading a document, or an install step.

#include <filesystem>
#include <string>
#include <variant>

#include "base/io_error.h"
#include "http/http.h"
#include "json/error.h"

namespace patcher {

struct PatchError {
  // "io error at {path}: {source}"
  struct Io {
    std::filesystem::path path;  // the local path concerned, or a fetched address taken as a path
    base::IoError source;
  };
  // "http error fetching {url}: {source}"
  struct Http {
    std::string url;  // as the caller gave it
    http::Error source;
  };
  // "manifest json error: {error}", for every record fetched
  struct Json {
    json::Error error;
  };
  // "hash mismatch for {path}: manifest says {expected}, downloaded file hashes to {actual}"
  struct HashMismatch {
    std::string path;  // the manifest's path
    std::string expected;
    std::string actual;
  };

  std::variant<Io, Http, Json, HashMismatch> value;
};

[[nodiscard]] std::string fmt_patch_error(const PatchError& error);
[[nodiscard]] inline std::string to_string(const PatchError& error) { return fmt_patch_error(error); }
// The HTTP client's text inside "http error fetching {url}: {source}".
[[nodiscard]] std::string fmt_http_error_source(const http::Error& error);

}  // namespace patcher

#pragma once
// Every remote document the launcher reads: one GET, the body whole as text (at most 10 MiB,
// invalid UTF-8 replaced), read as one JSON record. Nothing cached, nothing retried.
// Blocks the calling thread; calls may run on several threads at once.

#include <expected>
#include <string>
#include <string_view>

#include "http/http.h"
#include "json/read.h"
#include "patcher/manifest.h"
#include "patcher/patch_error.h"

namespace patcher {
namespace detail {

// The body of `url`: Http for a failed request or a status of 400 or above, Io at the address
// (taken as a path) for a body that cannot be read or passes 10 MiB.
[[nodiscard]] std::expected<std::string, PatchError> fetch_text(std::string_view url, const http::Options& options);

}  // namespace detail

template <json::Described Record>
[[nodiscard]] std::expected<Record, PatchError> fetch_json(std::string_view url, const http::Options& options = {}) {
  auto text = detail::fetch_text(url, options);
  if (!text) return std::unexpected(std::move(text.error()));
  auto record = json::read<Record>(*text);
  if (!record) return std::unexpected(PatchError{PatchError::Json{std::move(record.error())}});
  return std::move(*record);
}

[[nodiscard]] std::expected<Manifest, PatchError> fetch_manifest(std::string_view url,
                                                                 const http::Options& options = {});

}  // namespace patcher

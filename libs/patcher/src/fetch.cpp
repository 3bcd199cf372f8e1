/*
 * One GET, the whole body read as text; a failed request becomes Http, an unreadable body Io.
 * fetch_manifest parses that text as a Manifest.
 */
#include "patcher/fetch.h"

#include "base/path_text.h"

namespace patcher {

std::expected<std::string, PatchError> detail::fetch_text(std::string_view url, const http::Options& options) {
  auto response = http::get(url, options);
  if (!response) return std::unexpected(PatchError{PatchError::Http{std::string(url), std::move(response.error())}});
  auto text = http::read_to_string(*response);
  // Io holds a path, so the address is converted to one.
  if (!text) return std::unexpected(PatchError{PatchError::Io{base::path_from_text(url), std::move(text.error())}});
  return std::move(*text);
}

std::expected<Manifest, PatchError> fetch_manifest(std::string_view url, const http::Options& options) {
  return fetch_json<Manifest>(url, options);
}

}  // namespace patcher

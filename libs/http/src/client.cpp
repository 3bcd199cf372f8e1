/*
 * Performs one GET with the launcher's redirect rules on top of the transport. `get` parses the
 * address, then loops: it checks the scheme, sends through `detail::send_get`, and then either
 * follows a redirect's Location, turns an error status into an `Error`, or wraps the answer in a
 * `Response` that owns the body stream. `read_to_string` pulls that body in 64 KiB reads into one
 * buffer sized once and stops one byte past the limit. Every error text carries the normalised
 * address taken from the parsed URL.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "http/http.h"
#include "transport.h"
#include "url.h"

namespace http {
namespace {

// Redirects followed before the next 3xx answer fails: with 4, the fifth request to answer 3xx
// ends with TooManyRedirects.
constexpr int max_redirects_followed = 4;

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Stamps the address of the request that failed onto an error that came from `send_get`.
Error with_address(Error error, const detail::Url& url) {
  error.address = url.text();
  return error;
}

Error transport_error(ErrorKind kind, std::string detail, std::optional<std::string> address = {}) {
  Error error = detail::transport_failure(kind, std::move(detail));
  error.address = std::move(address);
  return error;
}

// A Status error; `first_address` is passed only when at least one redirect was followed, so an
// unredirected error prints no "redirected from" part.
Error status_error(int status, std::string address, std::optional<std::string> first_address) {
  Error error;
  error.kind = ErrorKind::Status;
  error.address = std::move(address);
  error.status = status;
  error.first_address = std::move(first_address);
  return error;
}

}  // namespace

std::string default_user_agent() { return "vexmoor-launcher/" VEXMOOR_VERSION; }

Response::Response(int status, std::string url, std::unique_ptr<detail::Body> body)
    : status_(status), url_(std::move(url)), body_(std::move(body)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::expected<std::size_t, base::IoError> Response::read(std::span<char> buffer) {
  return body_->read(buffer);
}

std::optional<std::uint64_t> Response::content_length() const { return body_->content_length(); }

std::expected<Response, Error> get(std::string_view text, const Options& options) {
  auto parsed = detail::parse_url(text);
  if (!parsed) return std::unexpected(transport_error(ErrorKind::BadUrl, "failed to parse URL: " + parsed.error()));
  detail::Url url = std::move(*parsed);
  // Kept so that a Status error after redirects can name the address the caller asked for.
  const std::string first = url.text();

  for (int followed = 0;; ++followed) {
    // Checked for each address, the first and every redirect target, before anything is sent to
    // it.
    if (!url.is_http()) {
      return std::unexpected(
          transport_error(ErrorKind::UnknownScheme, "unknown scheme '" + url.scheme + "'", url.text()));
    }
    if (options.https_only && url.scheme != "https") {
      return std::unexpected(transport_error(
          ErrorKind::UnknownScheme, "scheme '" + url.scheme + "' where only 'https' is allowed", url.text()));
    }
    auto answer = detail::send_get(url, options);
    if (!answer) return std::unexpected(with_address(std::move(answer.error()), url));

    // On the fifth request any status from 300 to 398 fails, even one that has no Location and
    // could not be followed.
    if (followed == max_redirects_followed && answer->status >= 300 && answer->status <= 398) {
      return std::unexpected(transport_error(ErrorKind::TooManyRedirects, "reached max redirects (5)", url.text()));
    }
    // A redirect status without a Location is not followed and falls through to the checks below,
    // so it is returned as the Response.
    if (is_redirect(answer->status) && answer->location) {
      // The Location is resolved against the current address, so a relative target such as "/next"
      // keeps the current scheme and host.
      auto next = detail::resolve_url(url, *answer->location);
      if (!next) {
        return std::unexpected(
            transport_error(ErrorKind::BadUrl, "Bad redirection: " + *answer->location, url.text()));
      }
      url = std::move(*next);
      continue;
    }
    if (answer->status >= 400) {
      return std::unexpected(
          status_error(answer->status, url.text(), followed > 0 ? std::optional(first) : std::nullopt));
    }
    return Response(answer->status, url.text(), std::move(answer->body));
  }
}

std::expected<std::string, base::IoError> read_to_string(Response& response, std::size_t limit) {
  constexpr std::size_t chunk = 64 * 1024;
  std::string bytes;
  // Reserved once: the pages are only touched as the body fills them, and no regrowth copies it.
  bytes.reserve(limit + 1);
  std::expected<std::size_t, base::IoError> n;
  do {
    std::size_t filled = bytes.size();
    // Each read asks for at most 64 KiB and never past limit + 1 bytes; e.g. with limit 10 and 8
    // bytes held, room is 3.
    std::size_t room = std::min(chunk, limit + 1 - filled);
    // Reads straight into the string's new tail, which is never zero-filled first.
    bytes.resize_and_overwrite(filled + room, [&](char* data, std::size_t) {
      n = response.read(std::span(data + filled, room));
      // The string keeps only what was read; a failed read keeps the old length, and the error is
      // returned just after.
      return filled + (n ? *n : 0);
    });
    if (!n) return std::unexpected(std::move(n.error()));
    // One byte past the limit is enough to know the body is too big.
    if (bytes.size() > limit) {
      return std::unexpected(base::IoError::custom(base::ErrorKind::Other, "response too big for into_string"));
    }
  } while (*n != 0);
  if (base::is_valid_utf8(bytes)) return bytes;
  return base::to_utf8_lossy(bytes);
}

}  // namespace http

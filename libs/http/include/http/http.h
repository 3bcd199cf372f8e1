#pragma once
// The launcher's blocking HTTP(S) client: one GET, redirects followed by our own rules, the answer
// streamed to the caller.
//
//   auto response = http::get(url, options);          // status line and headers read
//   if (!response) return fail(http::to_string(response.error()));
//   char buffer[65536];
//   while (auto n = response->read(buffer)) { if (*n == 0) break; ... }   // or:
//   auto text = http::read_to_string(*response);         // at most 10 MiB, lossy UTF-8
//
// Threads: every call blocks its own thread; nothing is shared between calls, so calls may run on
// several threads at once. A `Response` belongs to one thread at a time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/io_error.h"

namespace http {

// "vexmoor-launcher/{version}", the version being the project's.
[[nodiscard]] std::string default_user_agent();

struct Options {
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  // No byte for this long ends the request: "Network Error: timed out reading response" before the
  // body, an `IoError` of kind TimedOut ("timed out reading response") while reading it. A body
  // that keeps coming, however slowly, is never cut.
  std::chrono::milliseconds stall_timeout = std::chrono::seconds(30);
  std::string user_agent = default_user_agent();
  // PEM text of one more certificate authority trusted besides the built-in public roots (tests).
  std::string extra_ca_pem = {};
  // Every address, the first and each redirect's, must be https; another fails with UnknownScheme
  // before it is asked.
  bool https_only = false;
};

enum class ErrorKind {
  Status,            // the final answer's status is 400 or above
  BadUrl,            // "Bad URL"
  UnknownScheme,     // "Unknown Scheme"
  DnsFailed,         // "Dns Failed"
  ConnectionFailed,  // "Connection Failed"
  TooManyRedirects,  // "Too Many Redirects"
  BadStatus,         // "Bad Status"
  BadHeader,         // "Bad Header"
  NetworkError,      // "Network Error"
};

// Addresses are in normalised form: scheme and host in lower case, an empty path written "/",
// characters that may not stand in a URL percent-encoded.
struct Error {
  ErrorKind kind = ErrorKind::NetworkError;
  std::optional<std::string> address = {};        // the address that answered or failed
  std::optional<std::string> detail = {};         // transport kinds: what went wrong
  std::optional<std::string> cause = {};          // transport kinds: the underlying error's text
  int status = 0;                                 // Status only
  std::optional<std::string> first_address = {};  // Status only: the first address, when redirected

  friend bool operator==(const Error&, const Error&) = default;
};

// "{address}: status code {code}" [+ " (redirected from {first address})"] for Status;
// "{address}: " + kind text + ": {detail}" + ": {cause}" (each part when present) otherwise.
[[nodiscard]] std::string to_string(const Error& error);
[[nodiscard]] std::string_view to_string(ErrorKind kind);

namespace detail {
class Body;
}

// A final answer (status below 400) whose body has not been read yet. Move-only; dropping it
// closes the connection.
class Response {
 public:
  Response(int status, std::string url, std::unique_ptr<detail::Body> body);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  [[nodiscard]] int status() const { return status_; }
  // The address that gave this answer, after redirects, in normalised form.
  [[nodiscard]] const std::string& url() const { return url_; }
  // The body's length as the answer's Content-Length declared it; none when it declared none.
  [[nodiscard]] std::optional<std::uint64_t> content_length() const;

  // Up to `buffer.size()` bytes of the body; 0 at its end. Fails with TimedOut when the server
  // stalls, UnexpectedEof when the connection closes before the declared end.
  [[nodiscard]] std::expected<std::size_t, base::IoError> read(std::span<char> buffer);

 private:
  int status_;
  std::string url_;
  std::unique_ptr<detail::Body> body_;
};

// GET `url`, following 301, 302, 303, 307 and 308 answers that carry a Location (at most four).
// Status ≥ 400 and every transport failure come back as `Error`.
[[nodiscard]] std::expected<Response, Error> get(std::string_view url, const Options& options = {});

inline constexpr std::size_t max_text_size = 10 * 1024 * 1024;

// The rest of the body as text: invalid UTF-8 replaced by U+FFFD; more than `limit` bytes fails
// with "response too big for into_string".
[[nodiscard]] std::expected<std::string, base::IoError> read_to_string(Response& response,
                                                                      std::size_t limit = max_text_size);

}  // namespace http

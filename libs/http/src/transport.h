#pragma once
// The platform's side of the client: one GET of one address, no redirect followed, the answer's
// status line and headers read and its body left on the connection. libcurl on Linux
// (transport_posix.cpp), WinHTTP on Windows (transport_win.cpp).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/io_error.h"
#include "http/http.h"
#include "url.h"

namespace http::detail {

class Body {
 public:
  virtual ~Body() = default;
  [[nodiscard]] virtual std::expected<std::size_t, base::IoError> read(std::span<char> buffer) = 0;
  // The length the answer's head declared, when it declared one.
  [[nodiscard]] virtual std::optional<std::uint64_t> content_length() const = 0;
};

struct Answer {
  int status = 0;
  std::optional<std::string> location;
  std::unique_ptr<Body> body;
};

// Transport errors carry kind, detail and cause; the caller adds the address.
[[nodiscard]] std::expected<Answer, Error> send_get(const Url& url, const Options& options);

inline Error transport_failure(ErrorKind kind, std::string detail, std::optional<std::string> cause = {}) {
  Error error;
  error.kind = kind;
  error.detail = std::move(detail);
  error.cause = std::move(cause);
  return error;
}

// "HTTP/1.1 200 OK" → 200 (the reason may be empty); anything else is not a status line, and the
// error says why.
[[nodiscard]] std::expected<int, std::string> parse_status_line(std::string_view line);

// Texts shared by both transports.
inline constexpr std::string_view stalled_text = "timed out reading response";
inline constexpr std::string_view closed_early_text = "connection closed before the end of the body";
inline constexpr std::string_view head_cut_text = "connection closed before the response head was complete";
inline constexpr std::string_view no_status_code_text = "no three-digit status code after the HTTP version";

}  // namespace http::detail

#pragma once
// Addresses as the client uses them: parsed, normalised, percent-encoded, and redirect locations
// resolved against them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace http::detail {

struct Url {
  std::string scheme;    // lower case
  std::string userinfo;  // before '@', as written
  std::string host;      // lower case; an IPv6 literal keeps its brackets
  std::optional<std::uint16_t> port;  // absent for the scheme's default
  std::string path;      // percent-encoded, dot segments removed, at least "/"
  std::optional<std::string> query;     // percent-encoded, without '?'
  std::optional<std::string> fragment;  // percent-encoded, without '#'
  std::string opaque;    // everything after "scheme:" for schemes other than http and https

  [[nodiscard]] bool is_http() const { return scheme == "http" || scheme == "https"; }
  [[nodiscard]] std::uint16_t effective_port() const;
  // The host as a name or address to connect to: an IPv6 literal without its brackets.
  [[nodiscard]] std::string_view host_name() const;
  // Path and query, as sent on the request line.
  [[nodiscard]] std::string target() const;
  // The normalised form.
  [[nodiscard]] std::string text() const;
};

// The reason is the text after "failed to parse URL: ".
[[nodiscard]] std::expected<Url, std::string> parse_url(std::string_view text);

// `reference` (a Location value) resolved against `base`.
[[nodiscard]] std::expected<Url, std::string> resolve_url(const Url& base, std::string_view reference);

}  // namespace http::detail

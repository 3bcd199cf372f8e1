/*
 * Parses an HTTP status line into its three-digit code, after dropping trailing CR and LF and
 * requiring the HTTP/ prefix.
 */
#include <algorithm>

#include "transport.h"

namespace http::detail {

std::expected<int, std::string> parse_status_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (!line.starts_with("HTTP/")) return std::unexpected("the answer is not HTTP");
  auto space = line.find(' ');
  if (space == std::string_view::npos) return std::unexpected(std::string(no_status_code_text));
  // With no second space, find gives npos and the length runs to the line's end, so "HTTP/1.1 200"
  // yields "200".
  auto code = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
  if (code.size() != 3 || !std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::unexpected("status code `" + std::string(code) + "` is not three digits");
  }
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

}  // namespace http::detail

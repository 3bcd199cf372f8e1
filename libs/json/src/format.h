#pragma once
// Texts shared by the reader's messages, describe() and the writer.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace json::detail {

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Messages are built by appending: GCC 12 warns falsely (-Wrestrict) on `"..." + std::string`.
inline std::string concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

// Shortest text that reads back to `d`, with ".0" added when it has no '.', 'e' or 'E'.
[[nodiscard]] std::string double_text(double d);

// Message forms of values: "integer `-1`", "floating point `1.5`", "string \"a\"".
[[nodiscard]] std::string describe_unsigned(std::uint64_t n);
[[nodiscard]] std::string describe_signed(std::int64_t n);
[[nodiscard]] std::string describe_float(double d);
[[nodiscard]] std::string describe_string(std::string_view text);

// `text` as a JSON string (quotes included), escaped as the writers do.
void append_quoted(std::string& out, std::string_view text);

}  // namespace json::detail

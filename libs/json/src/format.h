#pragma once
// Texts shared by the reader's messages, describe() and the writer.

#include <cstdint>
#include <string>
#include <string_view>

namespace json::detail {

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

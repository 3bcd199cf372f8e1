#include <array>
#include <charconv>
#include <cmath>

#include "format.h"
#include "json/value.h"

namespace json {
namespace detail {

std::string double_text(double d) {
  std::array<char, 32> buf;
  auto end = std::to_chars(buf.data(), buf.data() + buf.size(), d).ptr;
  std::string text(buf.data(), end);
  if (std::isfinite(d) && text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

std::string describe_unsigned(std::uint64_t n) { return "integer `" + std::to_string(n) + "`"; }
std::string describe_signed(std::int64_t n) { return "integer `" + std::to_string(n) + "`"; }
std::string describe_float(double d) { return "floating point `" + double_text(d) + "`"; }

std::string describe_string(std::string_view text) {
  // Escaped the way a debugging display would: enough to show where the text starts and ends.
  std::string out = "string \"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          constexpr std::string_view hex = "0123456789abcdef";
          out += "\\u{";
          if (byte >= 0x10) out += hex[byte >> 4];
          out += hex[byte & 0xF];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace detail

std::string describe(const Value& value) {
  struct Visitor {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
    std::string operator()(std::uint64_t n) const { return detail::describe_unsigned(n); }
    std::string operator()(std::int64_t n) const { return detail::describe_signed(n); }
    std::string operator()(double d) const { return detail::describe_float(d); }
    std::string operator()(const std::string& s) const { return detail::describe_string(s); }
    std::string operator()(const Value::Array&) const { return "sequence"; }
    std::string operator()(const Value::Object&) const { return "map"; }
  };
  return std::visit(Visitor{}, value.data);
}

}  // namespace json

/*
 * Builds the texts that messages use to name values. describe() visits the variant of a Value and
 * hands each kind to a detail helper, and quoted() escapes text for display. Numbers go through
 * std::to_chars, whose shortest form reads back to the same double. double_text keeps that text
 * and adds ".0"; describe_float lays the same digits out without an exponent.
 */
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "format.h"
#include "json/value.h"

namespace json {
namespace detail {

// The shortest form of a double fits well within 32 bytes. Example: 1.0 gives "1" and becomes
// "1.0"; 1e300 gives "1e+300", which already has an 'e', and stays as it is; inf and nan get no
// ".0".
std::string double_text(double d) {
  std::array<char, 32> buf;
  auto end = std::to_chars(buf.data(), buf.data() + buf.size(), d).ptr;
  std::string text(buf.data(), end);
  if (std::isfinite(d) && text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

std::string describe_unsigned(std::uint64_t n) { return "integer `" + std::to_string(n) + "`"; }
std::string describe_signed(std::int64_t n) { return "integer `" + std::to_string(n) + "`"; }
// The shortest digits that read back to `d`, laid out without an exponent: 1e3 is "1000.0",
// 2^64 is "18446744073709552000.0", 1e-7 is "0.0000001".
std::string positional_text(double d) {
  if (!std::isfinite(d)) return double_text(d);
  std::array<char, 32> buf;
  // Scientific form puts one digit before the point, e.g. 1500.0 as "1.5e+03", so the exponent
  // alone says where the point goes.
  auto end = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific).ptr;
  std::string_view text(buf.data(), end);
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  auto e = text.find('e');
  // std::stoi accepts the sign, so "+03" gives 3 and "-07" gives -7.
  int exponent = std::stoi(std::string(text.substr(e + 1)));
  std::string digits(text.substr(0, e));
  std::erase(digits, '.');
  int point = exponent + 1;  // digits before the decimal point
  // Example for 1.5e-7: digits "15", exponent -7, point -6, giving "0." plus six zeros plus "15".
  // For 12.5 ("1.25e+01"), point is 2, so the last branch gives "12.5".
  if (point <= 0) {
    out += "0." + std::string(-point, '0') + digits;
  } else if (point >= int(digits.size())) {
    out += digits + std::string(point - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, point) + "." + digits.substr(point);
  }
  return out;
}

std::string describe_float(double d) { return "floating point `" + positional_text(d) + "`"; }

std::string describe_string(std::string_view text) { return "string " + quoted(text); }

}  // namespace detail

namespace {

void append_code_escape(std::string& out, unsigned code) {
  constexpr std::string_view hex = "0123456789abcdef";
  out += "\\u{";
  if (code >= 0x10) out += hex[code >> 4];
  out += hex[code & 0xF];
  out += '}';
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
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
          append_code_escape(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
          append_code_escape(out, static_cast<unsigned char>(text[++i]));  // U+0080..U+009F, C1 controls
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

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

/*
 * Builds JSON text in a string through chained calls whose begin and end calls must nest. counts_
 * holds one item count per open container and drives commas and indentation. after_key_ makes the
 * value after key() skip the separator that key() already wrote. Pretty style puts each item on a
 * new line, indented two spaces per level.
 */
#include <charconv>
#include <cmath>

#include "format.h"
#include "json/write.h"

namespace json {
namespace detail {

void append_quoted(std::string& out, std::string_view text) {
  constexpr std::string_view hex = "0123456789abcdef";
  out += '"';
  // run is the start of the pending stretch of bytes that need no escape. Each stretch is appended
  // whole when an escape or the end is reached.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // Bytes 0x80 and above pass through unchanged, so UTF-8 text is written as given.
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
  }
  out.append(text.substr(run));
  out += '"';
}

}  // namespace detail

void Writer::newline() {
  out_ += '\n';
  out_.append(2 * counts_.size(), ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  // The post-increment counts this item, so a comma precedes every item but the first.
  if (counts_.back()++ > 0) out_ += ',';
  if (style_ == Style::Pretty) newline();
}

void Writer::open(char bracket) {
  before_value();
  out_ += bracket;
  counts_.push_back(0);
}

void Writer::close(char bracket) {
  // Read before popping. Popping first makes the newline indent at the parent's level, and an
  // empty container stays as {} or [].
  bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (style_ == Style::Pretty && !empty) newline();
  out_ += bracket;
}

Writer& Writer::begin_object() { return open('{'), *this; }
Writer& Writer::end_object() { return close('}'), *this; }
Writer& Writer::begin_array() { return open('['), *this; }
Writer& Writer::end_array() { return close(']'), *this; }

Writer& Writer::key(std::string_view name) {
  before_value();
  detail::append_quoted(out_, name);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::value(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::value(std::string_view text) {
  before_value();
  detail::append_quoted(out_, text);
  return *this;
}

Writer& Writer::value(double number) {
  // JSON has no NaN or infinity, so such values are written as null.
  if (!std::isfinite(number)) return null();
  before_value();
  out_ += detail::double_text(number);
  return *this;
}

Writer& Writer::signed_value(std::int64_t number) {
  before_value();
  // 24 bytes exceed the 20 characters of the longest int64 or uint64 text.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, number).ptr);
  return *this;
}

Writer& Writer::unsigned_value(std::uint64_t number) {
  before_value();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, number).ptr);
  return *this;
}

}  // namespace json

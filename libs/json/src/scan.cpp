// The lexical half of the reader: positions, literals, strings, numbers and skipping.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/utf8.h"
#include "format.h"
#include "json/detail/reader.h"

namespace json::detail {
namespace {

constexpr bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that end a plain run inside a string: the quote, the backslash and control characters.
constexpr std::array<bool, 256> string_stops = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = true;
  return table;
}();

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal exponent of a number whose double conversion is out of range: at least 0 means it
// overflowed, below 0 that it underflowed (and reads as zero). Saturates for absurd exponents.
long long magnitude(std::string_view number) {
  // Counts the integer digits from the first non-zero one, then goes one step down per leading
  // zero of the fraction up to its first non-zero digit, and adds the exponent. "1e400" gives 1 +
  // 400 = 401 (overflow); "0.001e-400" gives -3 - 400 = -403 (underflow); "123.45e308" gives 3 +
  // 308 = 311.
  std::size_t i = number.front() == '-' ? 1 : 0;
  long long scale = 0;
  bool seen_nonzero = false;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    seen_nonzero = seen_nonzero || number[i] != '0';
    if (seen_nonzero) ++scale;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      if (seen_nonzero) break;
      if (number[i] != '0') seen_nonzero = true;
      --scale;
    }
    while (i < number.size() && is_digit(number[i])) ++i;
  }
  long long exponent = 0;
  if (i < number.size()) {  // 'e' or 'E'
    ++i;
    bool negative = number[i] == '-';
    if (number[i] == '-' || number[i] == '+') ++i;
    // The clamp keeps a long run of exponent digits from overflowing long long.
    for (; i < number.size(); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  return scale + exponent;
}
// A positive exponent of a number with a non-zero digit is read into 32 signed bits: the digit at
// which it leaves them already decides that the number is out of range, and reading stops there.
// Its offset in `number`, if any.
std::optional<std::size_t> exponent_overflow(std::string_view number) {
  // A mantissa of only zeros is zero at any exponent, e.g. "0e99999999999", and a negative
  // exponent can only underflow, so both go on to the normal conversion.
  std::size_t e = number.find_first_of("eE");
  if (e == std::string_view::npos || number.substr(0, e).find_first_of("123456789") == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t i = e + 1;
  if (number[i] == '-') return std::nullopt;
  if (number[i] == '+') ++i;
  constexpr long long limit = INT32_MAX;
  long long exponent = 0;
  for (; i < number.size(); ++i) {
    exponent = exponent * 10 + (number[i] - '0');
    // Example: in "1e2147483648" the value passes INT32_MAX at the final digit, whose offset is
    // returned; number_value places the error just after it.
    if (exponent > limit) return i;
  }
  return std::nullopt;
}

// Skips eight bytes at a time while none of them ends the plain run of a string: no '"', no '\\',
// no control character, nothing outside ASCII.
std::size_t skip_plain_ascii(std::string_view text, std::size_t pos) {
  // has_zero tells whether any byte of the word is zero. A word is plain when no byte has its high
  // bit set and no byte is below 0x20. It must also stay nonzero in every byte after xoring with a
  // word of repeated quote bytes, and again with repeated backslash bytes.
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  auto has_zero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  std::uint64_t word;
  // Stops when fewer than eight bytes are left, or at the first word holding a stop or non-ASCII
  // byte; the byte loop in parse_string goes on from there.
  while (pos + sizeof word <= text.size()) {
    std::memcpy(&word, text.data() + pos, sizeof word);
    bool plain = (word & highs) == 0 && ((word - ones * 0x20) & ~word & highs) == 0 &&
                 !has_zero(word ^ (ones * '"')) && !has_zero(word ^ (ones * '\\'));
    if (!plain) break;
    pos += sizeof word;
  }
  return pos;
}

}  // namespace

// Skips whitespace and returns the next byte as 0..255 without consuming it, or -1 at the end, so
// callers test c < 0 for end of input.
int Reader::peek() {
  while (pos_ < text_.size() && is_whitespace(text_[pos_])) ++pos_;
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

bool Reader::fail(std::string message) { return fail_at(pos_, std::move(message)); }

// Points at the byte peek() returned: the offset one past pos_, capped at the text's end, gives
// that byte's column counted from 1.
bool Reader::fail_peeked(std::string message) {
  return fail_at(std::min(pos_ + 1, text_.size()), std::move(message));
}

bool Reader::fail_at(std::size_t offset, std::string message) {
  std::string_view read = text_.substr(0, offset);
  std::size_t line_start = read.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  auto line = static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n')) + 1;
  error_ = Error{std::move(message), line, offset - line_start};
  return false;
}

Error Reader::take_error() { return std::move(*error_); }
bool Reader::expect_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ == text_.size()) return fail("EOF while parsing a value");
    if (text_[pos_++] != expected) return fail("expected ident");
  }
  return true;
}

// Strings. `out` views the input when the string holds no escape, else the scratch buffer.
bool Reader::parse_string(std::string_view& out) {
  // Skips the opening quote. Without an escape the result views the input. After the first escape,
  // each plain run and each decoded escape is appended to scratch_. The view into scratch_ lasts
  // only until the next parse_string clears it.
  std::size_t start = ++pos_;
  std::size_t run = start;
  bool escaped = false, non_ascii = false;
  scratch_.clear();
  for (;;) {
    pos_ = skip_plain_ascii(text_, pos_);
    while (pos_ < text_.size() && !string_stops[static_cast<unsigned char>(text_[pos_])]) {
      // Only bytes passed one at a time here can be 0x80 or above, since skip_plain_ascii stops at
      // them; UTF-8 is checked only when such a byte was seen.
      non_ascii |= static_cast<unsigned char>(text_[pos_]) >= 0x80;
      ++pos_;
    }
    if (pos_ == text_.size()) return fail("EOF while parsing a string");
    char c = text_[pos_];
    if (c == '"') {
      if (escaped) {
        scratch_.append(text_.substr(run, pos_ - run));
        out = scratch_;
      } else {
        out = text_.substr(start, pos_ - start);
      }
      ++pos_;
      return !non_ascii || base::is_valid_utf8(out) || fail("invalid unicode code point");
    }
    ++pos_;
    if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
    // The run before the backslash goes into scratch_ ahead of the escape's decoded bytes.
    scratch_.append(text_.substr(run, pos_ - 1 - run));
    escaped = true;
    if (!parse_escape()) return false;
    run = pos_;
  }
}

bool Reader::parse_escape() {
  if (pos_ == text_.size()) return fail("EOF while parsing a string");
  switch (text_[pos_++]) {
    case '"': scratch_ += '"'; return true;
    case '\\': scratch_ += '\\'; return true;
    case '/': scratch_ += '/'; return true;
    case 'b': scratch_ += '\b'; return true;
    case 'f': scratch_ += '\f'; return true;
    case 'n': scratch_ += '\n'; return true;
    case 'r': scratch_ += '\r'; return true;
    case 't': scratch_ += '\t'; return true;
    case 'u': return parse_unicode_escape();
    default: return fail("invalid escape");
  }
}

bool Reader::hex4(std::uint16_t& out) {
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return fail("EOF while parsing a string");
  }
  out = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hex_value(text_[pos_++]);
    if (digit < 0) return fail("invalid escape");
    out = std::uint16_t(out << 4 | digit);
  }
  return true;
}

bool Reader::parse_unicode_escape() {
  std::uint16_t first = 0;
  if (!hex4(first)) return false;
  if (first >= 0xDC00 && first <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) {
    base::append_utf8(scratch_, first);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    if (pos_ == text_.size()) return fail("EOF while parsing a string");
    if (text_[pos_++] != expected) return fail("unexpected end of hex escape");
  }
  std::uint16_t second = 0;
  if (!hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail("lone leading surrogate in hex escape");
  base::append_utf8(scratch_, 0x10000 + ((char32_t(first) - 0xD800) << 10 | (char32_t(second) - 0xDC00)));
  return true;
}

bool Reader::skip_string() {
  ++pos_;
  for (;;) {
    while (pos_ < text_.size() && !string_stops[static_cast<unsigned char>(text_[pos_])]) ++pos_;
    if (pos_ == text_.size()) return fail("EOF while parsing a string");
    char c = text_[pos_++];
    if (c == '"') return true;
    if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
    if (pos_ == text_.size()) return fail("EOF while parsing a string");
    switch (text_[pos_++]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        std::uint16_t unit = 0;
        if (!hex4(unit)) return false;
        break;
      }
      default: return fail("invalid escape");
    }
  }
}

// Numbers: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
// A number cut off at the end of the text is "EOF while parsing a value" where it is read, but
// "invalid number" where it is skipped, as the reference reader reports them.
bool Reader::scan_number(Lexeme& lexeme, bool skipping) {
  // Records where the number starts and its sign; integral starts true and a fraction or exponent
  // clears it.
  lexeme = {pos_, text_[pos_] == '-', true};
  if (lexeme.negative) ++pos_;
  auto next = [&] { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; };
  auto cut_off = [&] { return fail(skipping ? "invalid number" : "EOF while parsing a value"); };
  if (pos_ == text_.size()) return cut_off();
  char lead = text_[pos_++];
  if (!is_digit(lead)) return fail("invalid number");
  // A leading zero cannot be followed by another digit, e.g. "01"; the error falls on that digit.
  if (lead == '0' && is_digit(next())) return fail_peeked("invalid number");
  while (is_digit(next())) ++pos_;
  if (next() == '.') {
    lexeme.integral = false;
    ++pos_;
    if (!is_digit(next())) return fail_peeked(next() < 0 && !skipping ? "EOF while parsing a value" : "invalid number");
    while (is_digit(next())) ++pos_;
  }
  if (next() == 'e' || next() == 'E') {
    lexeme.integral = false;
    ++pos_;
    if (next() == '+' || next() == '-') ++pos_;
    if (pos_ == text_.size()) return cut_off();
    if (!is_digit(text_[pos_++])) return fail("invalid number");
    while (is_digit(next())) ++pos_;
  }
  return true;
}

bool Reader::number_value(const Lexeme& lexeme, Number& out) {
  std::string_view text = text_.substr(lexeme.begin, pos_ - lexeme.begin);
  // Integral text is accumulated in 64 bits with an overflow flag, so an overflow falls through to
  // the floating-point path. "18446744073709551615" is Unsigned and "-9223372036854775808" is
  // Signed INT64_MIN. "18446744073709551616" and "-9223372036854775809" become doubles.
  if (lexeme.integral) {
    std::uint64_t n = 0;
    bool overflow = false;
    for (char c : text.substr(lexeme.negative)) {
      unsigned digit = c - '0';
      overflow = overflow || n > (UINT64_MAX - digit) / 10;
      n = n * 10 + digit;
    }
    constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
    if (!overflow && !lexeme.negative) {
      out = {Number::Kind::Unsigned, n};
      return true;
    }
    // -0 is the floating-point negative zero; beyond -2^63 the value is floating point too.
    if (!overflow && n != 0 && n <= min_magnitude) {
      out = {Number::Kind::Signed, 0, n == min_magnitude ? INT64_MIN : -std::int64_t(n)};
      return true;
    }
  }
  if (auto digit = exponent_overflow(text)) return fail_at(lexeme.begin + *digit + 1, "number out of range");
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  // from_chars reports out of range for both overflow and underflow; magnitude tells them apart.
  // An underflow reads as a zero of the number's sign, e.g. "-1e-400" as -0.0.
  if (ec == std::errc::result_out_of_range) {
    if (magnitude(text) >= 0) return fail("number out of range");
    d = lexeme.negative ? -0.0 : 0.0;
  }
  out = {Number::Kind::Float, 0, 0, d};
  return true;
}

bool Reader::parse_number(Number& out) {
  Lexeme lexeme{};
  return scan_number(lexeme, false) && number_value(lexeme, out);
}

// Skips one well-formed value of any depth. The open containers live in `frames_`, not on the
// call stack, so a skipped value has no nesting limit.
bool Reader::skip_value() {
  // Reads one value per round. Afterwards, closing brackets pop frames, and a comma sends control
  // back for the next value; the loop ends when no frame is open.
  frames_.clear();
  for (;;) {
    int c = peek();
    bool opened = false;
    if (c == 'n' || c == 't' || c == 'f') {
      ++pos_;
      if (!expect_ident(c == 'n' ? "ull" : c == 't' ? "rue" : "alse")) return false;
    } else if (c == '"') {
      if (!skip_string()) return false;
    } else if (c == '-' || is_digit(c)) {
      Lexeme lexeme{};
      if (!scan_number(lexeme, true)) return false;
    } else if (c == '[' || c == '{') {
      frames_.push_back(char(c));
      ++pos_;
      opened = true;
    } else {
      return fail_peeked(c < 0 ? "EOF while parsing a value" : "expected value");
    }
    // A bracket just opened has no value yet, so a comma right after it is not accepted, while an
    // empty container may close at once.
    bool after_value = !opened;
    for (;;) {
      if (frames_.empty()) return true;
      char frame = frames_.back();
      c = peek();
      if (c == ',' && after_value) {
        ++pos_;
        break;
      }
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        ++pos_;
        frames_.pop_back();
        after_value = true;
        continue;
      }
      if (c < 0) return fail_peeked(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (after_value) return fail_peeked(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    // frames_ cannot be empty here, since the loop above returns when it is. Inside an object,
    // each value is preceded by a key string and a colon.
    if (frames_.back() == '{') {
      c = peek();
      if (c != '"') return fail_peeked(c < 0 ? "EOF while parsing an object" : "key must be a string");
      if (!skip_string() || !colon()) return false;
    }
  }
}
}  // namespace json::detail

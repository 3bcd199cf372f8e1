// The typed half of the reader: values of each kind, containers, records and their messages.
#include <algorithm>

#include "format.h"
#include "json/detail/reader.h"

namespace json::detail {
namespace {

// Arrays and objects nest at most this deep, less one: the opening bracket that reaches it fails,
// as in the reference reader. Input comes from the network and the readers recurse.
constexpr int max_depth = 128;

// Lists the accepted names for an unknown-variant message. One name gives "expected `a`", two give
// "expected `a` or `b`", and three or more give "expected one of `a`, `b`, `c`".
std::string expected_variants(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return concat({"expected `", names[0], "`"});
  if (names.size() == 2) return concat({"expected `", names[0], "` or `", names[1], "`"});
  std::string text = "expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) text += concat({i ? ", `" : "`", names[i], "`"});
  return text;
}
}  // namespace

Reader::Reader(std::string_view text) : text_(text) {}

bool Reader::duplicate_field(std::string_view key) { return fail(concat({"duplicate field `", key, "`"})); }

bool Reader::missing_field(std::string_view key) { return fail(concat({"missing field `", key, "`"})); }

bool Reader::invalid_length(std::size_t count, std::string_view record, std::size_t field_count) {
  return fail(concat({"invalid length ", std::to_string(count), ", expected struct ", record, " with ",
                      std::to_string(field_count), " elements"}));
}

// Counts one more open level before stepping over the bracket at pos_. The check comes before the
// bracket is consumed, so a failure is reported on that bracket. The matching --depth_ happens
// where the closing bracket is consumed.
bool Reader::enter() {
  if (++depth_ >= max_depth) return fail_peeked("recursion limit exceeded");
  ++pos_;
  return true;
}

// Only whitespace may remain once the value has been read; peek() skips it and returns -1 at the
// end.
bool Reader::finish() { return peek() < 0 || fail_peeked("trailing characters"); }

// The value ahead is of the wrong kind for `what`: read it to describe it.
bool Reader::invalid_type(std::string_view what) {
  // Scalars are read in full so the message can quote them, e.g. "invalid type: integer `7`,
  // expected a string". A malformed scalar reports its own syntax error instead. Arrays and
  // objects are named without being read.
  int c = peek();
  std::string found;
  if (c == 'n') {
    ++pos_;
    if (!expect_ident("ull")) return false;
    found = "null";
  } else if (c == 't' || c == 'f') {
    ++pos_;
    if (!expect_ident(c == 't' ? "rue" : "alse")) return false;
    found = c == 't' ? "boolean `true`" : "boolean `false`";
  } else if (c == '-' || is_digit(c)) {
    Number n;
    if (!parse_number(n)) return false;
    found = n.kind == Number::Kind::Unsigned ? describe_unsigned(n.u)
            : n.kind == Number::Kind::Signed ? describe_signed(n.i)
                                             : describe_float(n.d);
  } else if (c == '"') {
    std::string_view s;
    if (!parse_string(s)) return false;
    found = describe_string(s);
  } else if (c == '[') {
    found = "sequence";
  } else if (c == '{') {
    found = "map";
  } else {
    return fail_peeked(c < 0 ? "EOF while parsing a value" : "expected value");
  }
  return fail(concat({"invalid type: ", found, ", expected ", what}));
}

bool Reader::read_string(std::string& out) {
  std::string_view s;
  if (peek() != '"') return invalid_type("a string");
  if (!parse_string(s)) return false;
  out.assign(s);
  return true;
}

bool Reader::read_optional_string(std::optional<std::string>& out) {
  if (peek() == 'n') {
    ++pos_;
    out.reset();
    return expect_ident("ull");
  }
  return read_string(out.emplace());
}

// The first letter picks the literal and the rest must follow exactly. "tru" at the end gives EOF
// while parsing a value; "trux" gives expected ident.
bool Reader::read_bool(bool& out) {
  int c = peek();
  if (c != 't' && c != 'f') return invalid_type("a boolean");
  ++pos_;
  out = c == 't';
  return expect_ident(out ? "rue" : "alse");
}

// `max` bounds the result and `what` names it in messages. With 65535 and "u16": 70000 is an
// invalid value, -1 (Signed) is an invalid value, and 1.5 or -0 (both Float) are an invalid type.
bool Reader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view what) {
  int c = peek();
  if (c != '-' && !is_digit(c)) return invalid_type(what);
  Number n;
  if (!parse_number(n)) return false;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u > max) return fail(concat({"invalid value: ", describe_unsigned(n.u), ", expected ", what}));
      out = n.u;
      return true;
    case Number::Kind::Signed: return fail(concat({"invalid value: ", describe_signed(n.i), ", expected ", what}));
    case Number::Kind::Float: return fail(concat({"invalid type: ", describe_float(n.d), ", expected ", what}));
  }
  return false;
}

bool Reader::read_string_map(std::map<std::string, std::string>& out) {
  if (peek() != '{') return invalid_type("a map");
  if (!enter()) return false;
  out.clear();
  std::string_view key;
  for (bool first = true;; first = false) {
    int next = next_key(first, key);
    if (next <= 0) return next == 0;
    // The key is copied before read_string, because an escaped key views the scratch buffer that
    // the next parse_string clears. A repeated key keeps its last value.
    std::string name(key), text;
    if (!colon() || !read_string(text)) return false;
    out.insert_or_assign(std::move(name), std::move(text));
  }
}

// Accepts a unit variant either as its name, "sha256", or as an object holding the name with a
// null value, {"sha256":null}. index is the name's position in names. The name is looked up before
// the colon is read, so an unknown name fails first.
bool Reader::read_variant(std::span<const std::string_view> names, std::size_t& index) {
  int c = peek();
  bool object_form = c == '{';
  if (object_form) {
    if (!enter()) return false;
    c = peek();
    if (c != '"') {
      return fail_peeked(c < 0 ? "EOF while parsing a value" : c == '}' ? "expected value" : "key must be a string");
    }
  } else if (c != '"') {
    return fail_peeked(c < 0 ? "EOF while parsing a value" : "expected value");
  }
  std::string_view name;
  if (!parse_string(name)) return false;
  auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return fail(concat({"unknown variant `", name, "`, ", expected_variants(names)}));
  index = static_cast<std::size_t>(found - names.begin());
  if (!object_form) return true;
  if (!colon()) return false;
  if (peek() != 'n') return invalid_type("unit");
  ++pos_;
  if (!expect_ident("ull")) return false;
  c = peek();
  if (c != '}') return fail_peeked(c < 0 ? "EOF while parsing an object" : "expected value");
  ++pos_;
  --depth_;
  return true;
}

bool Reader::begin_array(std::string_view what) { return peek() == '[' ? enter() : invalid_type(what); }

// Records accept two forms: an object of keyed fields, or an array of fields in declared order.
// Anything else is an invalid type naming "struct" and the record's name.
RecordForm Reader::begin_record(std::string_view name) {
  int c = peek();
  if (c == '{' || c == '[') return !enter() ? RecordForm::Failed : c == '{' ? RecordForm::Object : RecordForm::Array;
  invalid_type(concat({"struct ", name}));
  return RecordForm::Failed;
}

// Returns 1 when an element follows, with any separating comma consumed. Returns 0 when the
// closing bracket was consumed and the level left, and -1 after an error. With first=true no comma
// is expected, so "[]" ends at once, while "[1,]" fails as a trailing comma.
int Reader::next_element(bool first) {
  int c = peek();
  if (c == ']') {
    ++pos_;
    --depth_;
    return 0;
  }
  if (c < 0) return fail_peeked("EOF while parsing a list"), -1;
  if (!first) {
    if (c != ',') return fail_peeked("expected `,` or `]`"), -1;
    ++pos_;
    c = peek();
    if (c == ']') return fail_peeked("trailing comma"), -1;
    if (c < 0) return fail_peeked("EOF while parsing a value"), -1;
  }
  return 1;
}

// Follows the same protocol as next_element. On 1 the key has been read and the colon is still
// ahead; key stays valid only until the next string is parsed.
int Reader::next_key(bool first, std::string_view& key) {
  int c = peek();
  if (c == '}') {
    ++pos_;
    --depth_;
    return 0;
  }
  if (c < 0) return fail_peeked("EOF while parsing an object"), -1;
  if (!first) {
    if (c != ',') return fail_peeked("expected `,` or `}`"), -1;
    ++pos_;
    c = peek();
    if (c == '}') return fail_peeked("trailing comma"), -1;
    if (c < 0) return fail_peeked("EOF while parsing a value"), -1;
  }
  if (c != '"') return fail_peeked("key must be a string"), -1;
  return parse_string(key) ? 1 : -1;
}

bool Reader::colon() {
  int c = peek();
  if (c == ':') return ++pos_, true;
  return fail_peeked(c < 0 ? "EOF while parsing an object" : "expected `:`");
}

// Closes an array-form record once each field has been read. A further element, e.g. the third in
// [1,2,3] for two fields, is trailing characters; a comma right before the bracket is a trailing
// comma.
bool Reader::end_array_form() {
  int c = peek();
  if (c == ']') {
    ++pos_;
    --depth_;
    return true;
  }
  if (c == ',') {
    ++pos_;
    return fail_peeked(peek() == ']' ? "trailing comma" : "trailing characters");
  }
  return fail_peeked(c < 0 ? "EOF while parsing a list" : "trailing characters");
}
}  // namespace json::detail

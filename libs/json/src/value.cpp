/*
 * Parses JSON text into a tree of Value nodes and converts single nodes to typed results. parse
 * drives a detail::Reader through TreeBuilder, which picks a branch from the next character and
 * recurses into arrays and objects, then requires the reader to accept the end of input. The as_*
 * converters look only at which alternative Value::data holds. They report a wrong kind of value
 * as an invalid type and a right kind out of range as an invalid value.
 */
#include "json/value.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "json/detail/reader.h"

namespace json {
namespace detail {

// Builds a Value with the reader's own rules; recursion is bounded by the reader's depth limit.
class TreeBuilder {
 public:
  explicit TreeBuilder(Reader& r) : r_(r) {}

  // Chooses a branch from the peeked character alone. For literals the first letter is consumed
  // and data assigned before expect_ident checks the rest, so "nulx" leaves null in out but
  // returns false, and the caller discards out. A negative peek means end of input and selects the
  // EOF message.
  bool value(Value& out) {
    int c = r_.peek();
    switch (c) {
      case 'n': return ++r_.pos_, out.data = nullptr, r_.expect_ident("ull");
      case 't': return ++r_.pos_, out.data = true, r_.expect_ident("rue");
      case 'f': return ++r_.pos_, out.data = false, r_.expect_ident("alse");
      case '"': return string(out);
      case '[': return array(out);
      case '{': return object(out);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        return r_.fail_peeked(c < 0 ? "EOF while parsing a value" : "expected value");
    }
  }

 private:
  bool string(Value& out) {
    std::string_view s;
    if (!r_.parse_string(s)) return false;
    out.data = std::string(s);
    return true;
  }

  // Maps the reader's three number kinds onto the uint64, int64 and double alternatives, so
  // converters can tell an integer from a float by alternative rather than by value.
  bool number(Value& out) {
    Reader::Number n;
    if (!r_.parse_number(n)) return false;
    switch (n.kind) {
      case Reader::Number::Kind::Unsigned: out.data = n.u; break;
      case Reader::Number::Kind::Signed: out.data = n.i; break;
      case Reader::Number::Kind::Float: out.data = n.d; break;
    }
    return true;
  }

  // Elements and members gather on stacks shared by all levels, so each container is
  // allocated once at its final size instead of growing.
  bool array(Value& out) {
    if (!r_.enter()) return false;
    // mark is where this array's slice of the shared stack starts. Nested arrays push above it and
    // erase their own slice before returning. For [1,[2,3],4] the stack holds 1, then 1,2,3, then
    // 1,[2,3], then 1,[2,3],4, and the outer array takes all three.
    std::size_t mark = elements_.size();
    for (bool first = true;; first = false) {
      int next = r_.next_element(first);
      // Negative means failure and zero means the array ended. Entries left on the stack here
      // never matter, because parse builds a new TreeBuilder for each call.
      if (next < 0) return false;
      if (next == 0) break;
      Value element;
      if (!value(element)) return false;
      elements_.push_back(std::move(element));
    }
    auto begin = elements_.begin() + std::ptrdiff_t(mark);
    out.data.emplace<Value::Array>(std::make_move_iterator(begin), std::make_move_iterator(elements_.end()));
    elements_.erase(begin, elements_.end());
    return true;
  }

  bool object(Value& out) {
    if (!r_.enter()) return false;
    std::size_t mark = members_.size();
    std::string_view key;
    for (bool first = true;; first = false) {
      int next = r_.next_key(first, key);
      if (next < 0) return false;
      if (next == 0) break;
      // The key view is copied into the member before its value is parsed. Duplicate keys are all
      // kept, in input order.
      Member member{std::string(key), {}};
      if (!r_.colon() || !value(member.value)) return false;
      members_.push_back(std::move(member));
    }
    auto begin = members_.begin() + std::ptrdiff_t(mark);
    out.data.emplace<Value::Object>(std::make_move_iterator(begin), std::make_move_iterator(members_.end()));
    members_.erase(begin, members_.end());
    return true;
  }

  std::vector<Value> elements_;
  std::vector<Member> members_;
  Reader& r_;
};

}  // namespace detail

const Value* Value::find(std::string_view key) const {
  const auto* members = std::get_if<Object>(&data);
  if (!members) return nullptr;
  // Searches from the back, so among duplicate keys the last one wins: in {"b":1,"b":2}, find("b")
  // yields 2. Returns null for a non-object as well as for a missing key.
  auto found = std::find_if(members->rbegin(), members->rend(), [&](const Member& m) { return m.key == key; });
  return found == members->rend() ? nullptr : &found->value;
}

std::expected<Value, Error> parse(std::string_view text) {
  detail::Reader reader(text);
  Value value;
  // finish runs only after a complete value and rejects anything but trailing whitespace, such as
  // the second value in "1 2". Either failure returns the reader's stored error.
  if (!detail::TreeBuilder(reader).value(value) || !reader.finish()) return std::unexpected(reader.take_error());
  return value;
}

std::string to_string(const ValueError& error) {
  return (error.kind == ValueError::Kind::InvalidType ? "invalid type: " : "invalid value: ") + error.found +
         ", expected " + error.expected;
}

namespace {

std::unexpected<ValueError> invalid_type(const Value& value, std::string_view expected) {
  return std::unexpected(ValueError{ValueError::Kind::InvalidType, describe(value), std::string(expected)});
}

std::unexpected<ValueError> invalid_value(const Value& value, std::string_view expected) {
  return std::unexpected(ValueError{ValueError::Kind::InvalidValue, describe(value), std::string(expected)});
}

// max bounds the accepted number and what names the target type in messages. Only the unsigned
// alternative can succeed. A signed integer such as -1 is an invalid value, and every other
// alternative, floats included, is an invalid type.
std::expected<std::uint64_t, ValueError> as_unsigned(const Value& value, std::uint64_t max, std::string_view what) {
  if (const auto* n = std::get_if<std::uint64_t>(&value.data)) {
    if (*n > max) return invalid_value(value, what);
    return *n;
  }
  if (std::holds_alternative<std::int64_t>(value.data)) return invalid_value(value, what);
  return invalid_type(value, what);
}

}  // namespace

std::expected<std::string, ValueError> as_string(const Value& value) {
  if (const auto* s = std::get_if<std::string>(&value.data)) return *s;
  return invalid_type(value, "a string");
}

std::expected<bool, ValueError> as_bool(const Value& value) {
  if (const auto* b = std::get_if<bool>(&value.data)) return *b;
  return invalid_type(value, "a boolean");
}

std::expected<std::uint16_t, ValueError> as_u16(const Value& value) {
  auto n = as_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16");
  if (!n) return std::unexpected(std::move(n.error()));
  // The range check has already limited n to 65535, so the narrowing cast keeps the value.
  return static_cast<std::uint16_t>(*n);
}

std::expected<std::uint64_t, ValueError> as_u64(const Value& value) {
  return as_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

std::expected<std::vector<std::string>, ValueError> as_strings(const Value& value) {
  const auto* elements = std::get_if<Value::Array>(&value.data);
  if (!elements) return invalid_type(value, "a sequence");
  std::vector<std::string> texts;
  texts.reserve(elements->size());
  // Stops at the first element that is not a string and returns its error, dropping the texts
  // gathered so far.
  for (const Value& element : *elements) {
    auto text = as_string(element);
    if (!text) return std::unexpected(std::move(text.error()));
    texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace json

#pragma once
// A parsed JSON value, for command payloads: a tree that keeps object members in document order.
//
//   auto payload = json::parse(text);
//   if (const json::Value* v = payload->find("gameId")) { auto id = json::as_string(*v); ... }
//
// parse() follows the syntax rules and messages of json/read.h (trailing characters, nesting
// limit, positions). The as_* readers take a value of one kind and fail with a ValueError whose
// text carries no position: "invalid type: {found}, expected {what}" or
// "invalid value: {found}, expected {what}". Thread-safe: values are plain data.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/error.h"

namespace json {

struct Member;

struct Value {
  // Integers without fraction or exponent are kept exactly: std::uint64_t when not negative,
  // std::int64_t when negative; other numbers (and integers beyond both ranges) are double.
  // A default-constructed Value is null.
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;  // document order; a repeated key is kept twice
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data;

  // The member `key` of an object (the last one when the key repeats); nullptr when this is no
  // object or holds no such member.
  [[nodiscard]] const Value* find(std::string_view key) const;

  bool operator==(const Value&) const = default;
};

struct Member {
  std::string key;
  Value value;

  bool operator==(const Member&) const = default;
};

// The whole text as one value; only whitespace may follow it.
[[nodiscard]] std::expected<Value, Error> parse(std::string_view text);

// How messages name a value: "null", "boolean `true`", "integer `-1`", "floating point `1.5`"
// (shortest form that reads back, ".0" added to integral ones), "string \"a\\\"b\"" (quotes,
// backslashes and control characters escaped), "sequence", "map".
[[nodiscard]] std::string describe(const Value& value);

// `text` in double quotes the way a debugging display shows it: quotes, backslashes and control
// characters (U+0000-U+001F, U+007F-U+009F) escaped ("\n", "\u{1}", "\u{85}"), everything else
// as it is.
[[nodiscard]] std::string quoted(std::string_view text);

struct ValueError {
  enum class Kind { InvalidType, InvalidValue };
  Kind kind;
  std::string found;     // describe() of the value
  std::string expected;  // "a string", "a boolean", "u16", "u64", "a sequence"
};

// "invalid type: {found}, expected {expected}" or "invalid value: {found}, expected {expected}".
[[nodiscard]] std::string to_string(const ValueError& error);

// A string: "a string".
[[nodiscard]] std::expected<std::string, ValueError> as_string(const Value& value);
// true or false: "a boolean".
[[nodiscard]] std::expected<bool, ValueError> as_bool(const Value& value);
// An integer 0..65535 (others: invalid value; fractions and other kinds: invalid type): "u16".
[[nodiscard]] std::expected<std::uint16_t, ValueError> as_u16(const Value& value);
// An integer 0..2^64-1 (negative: invalid value; fractions and other kinds: invalid type): "u64".
[[nodiscard]] std::expected<std::uint64_t, ValueError> as_u64(const Value& value);
// An array of strings: "a sequence"; an element that is no string gives its own error.
[[nodiscard]] std::expected<std::vector<std::string>, ValueError> as_strings(const Value& value);

}  // namespace json

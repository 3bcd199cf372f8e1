#pragma once
// Reading a whole JSON document as a typed value, from the type's description (json/record.h).
//
//   std::expected<Manifest, json::Error> manifest = json::read<Manifest>(body);
//
// Rules, for every type:
// - Whitespace is space, tab, line feed and carriage return (a byte-order mark is not); one
//   root value, then only whitespace, else "trailing characters".
// - Records: an object (members in any order, keys matched exactly after unescaping; unknown
//   keys skipped once their value is checked to be well formed; a repeated field is
//   "duplicate field `{key}`" before its value is read; at the closing brace the first absent
//   required field in declared order is "missing field `{key}`"), or an array of the fields in
//   declared order (when it ends early every remaining field must have a default, else
//   "invalid length {n}, expected struct {Name} with {N} elements"; after the last field anything
//   but "]", a further element included, is "trailing characters"). Any other value: "invalid type: {found}, expected struct {Name}".
// - null is taken only by std::optional<std::string>.
// - Values of the wrong kind: "invalid type: {found}, expected {what}"; integers out of range:
//   "invalid value: integer `{n}`, expected {what}", with {what} one of "a string",
//   "a boolean", "u16", "u32", "u64", "a sequence", "a map", "unit", "struct {Name}".
// - A unit enumeration is its variant name or the object {"name": null}; another name is
//   "unknown variant `{x}`, expected `a`" (or "`a` or `b`", or "one of `a`, `b`, `c`").
// - Nesting 128 arrays and objects deep: "recursion limit exceeded" at the 128th opening bracket.
// The error's position follows json/error.h. Thread-safe: reading is a pure function.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/detail/reader.h"
#include "json/error.h"
#include "json/record.h"

namespace json {

template <class T>
[[nodiscard]] std::expected<T, Error> read(std::string_view text);

namespace detail {

template <class T> struct is_vector : std::false_type {};
template <class T> struct is_vector<std::vector<T>> : std::true_type {};

template <class T>
bool read_value(Reader& r, T& out);

// Calls `visit(field, bit)` for the fields in declared order until one returns true; `bit` is
// the field's bit in a mask of seen fields. Returns whether one did.
template <class R, class Visit>
bool find_field(const R& rec, Visit&& visit) {
  return std::apply(
      [&](const auto&... fields) {
        std::uint64_t bit = 1;
        return ((visit(fields, bit) || (bit <<= 1, false)) || ...);
      },
      rec.fields);
}

// The rest of a member whose key is read: a field's value, or an unknown key's skipped value.
template <class T, class R>
bool read_member(Reader& r, T& out, const R& rec, std::string_view key, std::uint64_t& seen) {
  bool ok = true;
  bool known = find_field(rec, [&](const auto& f, std::uint64_t bit) {
    if (f.key != key) return false;
    if (seen & bit) return ok = r.duplicate_field(key), true;
    seen |= bit;
    ok = r.colon() && read_value(r, out.*f.member);
    return true;
  });
  return known ? ok : r.colon() && r.skip_value();
}

template <class T, class R>
bool read_object_form(Reader& r, T& out, const R& rec) {
  std::uint64_t seen = 0;
  std::string_view key;
  for (bool first = true;; first = false) {
    int next = r.next_key(first, key);
    if (next < 0) return false;
    if (next == 0) break;
    if (!read_member(r, out, rec, key, seen)) return false;
  }
  // The first required field not seen, in declared order, is the one reported.
  bool missing = find_field(rec, [&](const auto& f, std::uint64_t bit) {
    return f.required && !(seen & bit) && !r.missing_field(f.key);
  });
  return !missing;
}

template <class T, class R>
bool read_array_form(Reader& r, T& out, const R& rec) {
  constexpr std::size_t field_count = std::tuple_size_v<decltype(rec.fields)>;
  std::size_t count = 0;
  bool ended = false, missing = false;
  bool ok = std::apply(
      [&](const auto&... field) {
        auto element = [&](const auto& f) {
          if (!ended) {
            int next = r.next_element(count == 0);
            if (next < 0) return false;
            if (next > 0) return ++count, read_value(r, out.*f.member);
            ended = true;
          }
          missing = missing || f.required;
          return true;
        };
        return (element(field) && ...);
      },
      rec.fields);
  if (!ok) return false;
  if (missing) return r.invalid_length(count, rec.name, field_count);
  return ended || r.end_array_form();
}

template <class T>
bool read_record(Reader& r, T& out) {
  const auto rec = T::json_record();
  switch (r.begin_record(rec.name)) {
    case RecordForm::Object: return read_object_form(r, out, rec);
    case RecordForm::Array: return read_array_form(r, out, rec);
    case RecordForm::Failed: break;
  }
  return false;
}

template <class E>
bool read_enum(Reader& r, E& out) {
  const auto variants = json_variants(E{});
  std::array<std::string_view, std::tuple_size_v<decltype(variants)>> names;
  for (std::size_t i = 0; i < variants.size(); ++i) names[i] = variants[i].name;
  std::size_t index = 0;
  if (!r.read_variant(names, index)) return false;
  out = variants[index].value;
  return true;
}

template <class T>
bool read_value(Reader& r, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    return r.read_string(out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return r.read_bool(out);
  } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                       std::is_same_v<T, std::uint64_t>) {
    constexpr std::string_view what = sizeof(T) == 2 ? "u16" : sizeof(T) == 4 ? "u32" : "u64";
    std::uint64_t n = 0;
    if (!r.read_unsigned(n, T(-1), what)) return false;
    out = T(n);
    return true;
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return r.read_optional_string(out);
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    return r.read_string_map(out);
  } else if constexpr (is_vector<T>::value) {
    if (!r.begin_array("a sequence")) return false;
    out.clear();  // a read list replaces the default, never extends it
    for (bool first = true;; first = false) {
      int next = r.next_element(first);
      if (next <= 0) return next == 0;
      if (!read_value(r, out.emplace_back())) return false;
    }
  } else if constexpr (UnitEnum<T>) {
    return read_enum(r, out);
  } else if constexpr (Described<T>) {
    return read_record(r, out);
  } else {
    static_assert(sizeof(T) == 0, "json::read: no JSON description for this type");
  }
}

}  // namespace detail

template <class T>
std::expected<T, Error> read(std::string_view text) {
  detail::Reader reader(text);
  T value{};
  if (!detail::read_value(reader, value) || !reader.finish()) return std::unexpected(reader.take_error());
  return value;
}

}  // namespace json

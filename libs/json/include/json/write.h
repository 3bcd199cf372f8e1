#pragma once
// Writing JSON text: whole values from their description (json/record.h), or ad-hoc objects
// member by member with Writer.
//
//   std::string reply = json::write(game);                          // compact
//   std::string file = json::write(config, json::Style::Pretty);    // config.json form
//
//   json::Writer w;
//   w.begin_object().key("channel").value(name).key("percent").value(0.5).end_object();
//   std::string message = std::move(w).take();   // {"channel":"base","percent":0.5}
//
// Form: members in the order written (records: declared order, every field written, an absent
// optional text as null, maps in key order, enumerations by variant name). Integers in plain
// decimal; doubles in the shortest form that reads back, with ".0" when it would look integral
// (0.0, 1.0, 0.5; non-finite ones as null). Strings escape " \ \b \f \n \r \t, other bytes below
// 0x20 as \u00xx (lower-case hex); everything else, '/' and non-ASCII included, as is.
// Compact has no blanks; Pretty indents two spaces per level, puts ": " after keys, writes
// empty arrays and objects as "[]" and "{}", and ends without a line feed.
// A Writer is used from one thread; the caller keeps begin/end and key/value balanced.

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/record.h"

namespace json {

enum class Style { Compact, Pretty };

namespace detail {
template <class T> struct is_writable_vector : std::false_type {};
template <class T> struct is_writable_vector<std::vector<T>> : std::true_type {};

template <class T>
concept Composite = Described<T> || UnitEnum<T> || is_writable_vector<T>::value ||
                    std::is_same_v<T, std::optional<std::string>> ||
                    std::is_same_v<T, std::map<std::string, std::string>>;
}  // namespace detail

class Writer {
 public:
  explicit Writer(Style style = Style::Compact) : style_(style) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);

  Writer& null();
  Writer& value(bool b);
  Writer& value(std::string_view text);
  Writer& value(const std::string& text) { return value(std::string_view(text)); }
  Writer& value(const char* text) { return value(std::string_view(text)); }
  Writer& value(double number);
  template <std::integral I>
    requires(!std::is_same_v<I, bool>)
  Writer& value(I number) {
    if constexpr (std::is_signed_v<I>) return signed_value(number);
    else return unsigned_value(number);
  }
  // Records, enumerations, vectors, string maps and optional texts.
  template <detail::Composite T>
  Writer& value(const T& v);

  [[nodiscard]] const std::string& text() const { return out_; }
  [[nodiscard]] std::string take() && { return std::move(out_); }

 private:
  Writer& signed_value(std::int64_t number);
  Writer& unsigned_value(std::uint64_t number);
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline();

  Style style_;
  std::string out_;
  std::vector<std::uint32_t> counts_;  // elements written per open container
  bool after_key_ = false;
};

// One value as a whole JSON text.
template <class T>
[[nodiscard]] std::string write(const T& v, Style style = Style::Compact) {
  Writer w(style);
  w.value(v);
  return std::move(w).take();
}

template <detail::Composite T>
Writer& Writer::value(const T& v) {
  if constexpr (Described<T>) {
    begin_object();
    std::apply([&](const auto&... f) { ((key(f.key), value(v.*f.member)), ...); }, T::json_record().fields);
    return end_object();
  } else if constexpr (UnitEnum<T>) {
    for (const auto& variant : json_variants(v)) {
      if (variant.value == v) return value(variant.name);
    }
    return null();
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return v ? value(*v) : null();
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    begin_object();
    for (const auto& [k, text] : v) key(k).value(text);
    return end_object();
  } else {
    begin_array();
    for (const auto& element : v) value(element);
    return end_array();
  }
}

}  // namespace json

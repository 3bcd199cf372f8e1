#pragma once
// The byte-level reader under json::read and json::parse. Not part of the public API: records
// reach it only through the templates of json/read.h.
//
// Every operation skips leading whitespace, returns false (or -1) on the first fault and keeps
// that fault for take_error(); after a fault the reader must not be used further.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"

namespace json::detail {

enum class RecordForm { Object, Array, Failed };

class Reader {
 public:
  explicit Reader(std::string_view text);

  bool read_string(std::string& out);
  bool read_optional_string(std::optional<std::string>& out);
  bool read_bool(bool& out);
  // An integer without fraction or exponent, at most `max`; `what` names the type ("u32").
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view what);
  bool read_string_map(std::map<std::string, std::string>& out);
  // A unit variant: "name" or {"name": null}; `index` is its place in `names`.
  bool read_variant(std::span<const std::string_view> names, std::size_t& index);

  // '[' for `what` ("a sequence"); elements follow through next_element.
  bool begin_array(std::string_view what);
  // A record named `name` in object form ('{' read) or array form ('[' read).
  RecordForm begin_record(std::string_view name);
  // Before each element or member: 1 when one follows, 0 when the closing bracket or brace was
  // read, -1 on a fault. `key` is decoded and valid until the next read.
  int next_element(bool first);
  int next_key(bool first, std::string_view& key);
  // The ':' after a key, and the value of a key that no field names (checked, not kept).
  bool colon();
  bool skip_value();
  // After the last field of an array form: only ']' may follow ("trailing characters").
  bool end_array_form();
  // Only whitespace may follow the root value.
  bool finish();

  // Record faults, at the bytes read so far.
  bool duplicate_field(std::string_view key);
  bool missing_field(std::string_view key);
  bool invalid_length(std::size_t count, std::string_view record, std::size_t field_count);
  [[nodiscard]] Error take_error();

 private:
  friend class TreeBuilder;

  // A number's text, checked for syntax; its value is taken by number_value().
  struct Lexeme {
    std::size_t begin;
    bool negative;
    bool integral;
  };
  struct Number {
    enum class Kind { Unsigned, Signed, Float } kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0;
  };

  int peek();
  bool fail(std::string message);
  bool fail_peeked(std::string message);
  bool fail_at(std::size_t offset, std::string message);
  bool enter();
  bool invalid_type(std::string_view what);
  bool parse_string(std::string_view& out);
  bool parse_escape();
  bool parse_unicode_escape();
  bool hex4(std::uint16_t& out);
  bool skip_string();
  bool expect_ident(std::string_view rest);
  bool scan_number(Lexeme& lexeme, bool skipping);
  bool number_value(const Lexeme& lexeme, Number& out);
  bool parse_number(Number& out);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string scratch_;
  std::vector<char> frames_;
  std::optional<Error> error_;
};

}  // namespace json::detail

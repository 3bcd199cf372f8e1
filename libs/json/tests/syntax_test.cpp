// Syntax faults and their positions, through the value-tree parser (the typed reader shares
// the same scanner; record_test.cpp covers the typed paths).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "json/value.h"

namespace {

struct Case {
  std::string text;
  std::string error;
  // Inputs are cut to 60 characters because some cases are hundreds of brackets long.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.text.substr(0, 60); }
};

class SyntaxFault : public testing::TestWithParam<Case> {};

TEST_P(SyntaxFault, ReportsMessageAndPosition) {
  auto value = json::parse(GetParam().text);
  // The assertion stops the test before error() is read on a successful parse.
  ASSERT_FALSE(value) << GetParam().text;
  EXPECT_EQ(json::to_string(value.error()), GetParam().error) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Json, SyntaxFault, testing::Values(
    Case{"", "EOF while parsing a value at line 1 column 0"},
    Case{"  \n ", "EOF while parsing a value at line 2 column 1"},
    Case{"[", "EOF while parsing a list at line 1 column 1"},
    Case{"[1", "EOF while parsing a list at line 1 column 2"},
    Case{"[1,", "EOF while parsing a value at line 1 column 3"},
    Case{"{", "EOF while parsing an object at line 1 column 1"},
    Case{R"({"a")", "EOF while parsing an object at line 1 column 4"},
    Case{R"({"a":)", "EOF while parsing a value at line 1 column 5"},
    Case{R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
    Case{R"("abc)", "EOF while parsing a string at line 1 column 4"},
    Case{"<html>", "expected value at line 1 column 1"},
    Case{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    Case{"[1,]", "trailing comma at line 1 column 4"},
    Case{R"({"a":1,})", "trailing comma at line 1 column 8"},
    Case{"nul", "EOF while parsing a value at line 1 column 3"},
    Case{"nulx", "expected ident at line 1 column 4"},
    Case{"trUe", "expected ident at line 1 column 3"},
    Case{"[fals]", "expected ident at line 1 column 6"},
    Case{R"({"a" 1})", "expected `:` at line 1 column 6"},
    Case{"[1 2]", "expected `,` or `]` at line 1 column 4"},
    Case{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
    Case{"{1:2}", "key must be a string at line 1 column 2"},
    Case{"1 2", "trailing characters at line 1 column 3"},
    Case{"{}\n\n  x", "trailing characters at line 3 column 3"},
    Case{"01", "invalid number at line 1 column 2"},
    Case{"-", "EOF while parsing a value at line 1 column 1"},
    Case{"[-", "EOF while parsing a value at line 1 column 2"},
    Case{R"({"a":-)", "EOF while parsing a value at line 1 column 6"},
    Case{"-a", "invalid number at line 1 column 2"},
    Case{"1.x", "invalid number at line 1 column 3"},
    Case{"1.", "EOF while parsing a value at line 1 column 2"},
    Case{"1e+", "EOF while parsing a value at line 1 column 3"},
    Case{"1ex", "invalid number at line 1 column 3"},
    Case{"[1e400]", "number out of range at line 1 column 6"},
    Case{"-1e400", "number out of range at line 1 column 6"},
    Case{"1e2147483647", "number out of range at line 1 column 12"},
    Case{"1e2147483648", "number out of range at line 1 column 12"},
    Case{"1e99999999999999999999", "number out of range at line 1 column 12"},
    Case{"[-0.5E+000099999999999]", "number out of range at line 1 column 21"},
    Case{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    Case{"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    Case{R"("\x")", "invalid escape at line 1 column 3"},
    Case{R"("\u12G4")", "invalid escape at line 1 column 6"},
    Case{R"("\u12")", "EOF while parsing a string at line 1 column 6"},
    Case{R"("\)", "EOF while parsing a string at line 1 column 2"},
    Case{R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
    Case{R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
    Case{R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
    Case{R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
    Case{"\"a\xFF\"", "invalid unicode code point at line 1 column 4"},
    Case{"{\n  \"a\": 1,\n  x\n}", "key must be a string at line 3 column 3"},
    Case{std::string(128, '[') + std::string(128, ']'), "recursion limit exceeded at line 1 column 128"},
    Case{[] {
           // Builds 128 nested object openers with no closers, so the depth error comes before the
           // input runs out.
           std::string text;
           for (int i = 0; i < 128; ++i) text += R"({"a":)";
           return text;
         }(),
         "recursion limit exceeded at line 1 column 636"}));

TEST(Syntax, AcceptsNestingUpToTheLimit) {
  // 127 levels parse, so the limit lies between 127 and 128.
  EXPECT_TRUE(json::parse(std::string(127, '[') + std::string(127, ']')));
}

TEST(Syntax, DecodesEscapes) {
  auto value = json::parse(R"(" \"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00\u0000")");
  ASSERT_TRUE(value);
  // The NUL is appended separately because a C string literal would end at it.
  EXPECT_EQ(std::get<std::string>(value->data), std::string(" \"\\/\b\f\n\r\t\u00e9\u20ac\U0001F600") + '\0');
}

// Long strings are scanned several bytes at a time: whatever ends a plain run must be seen at
// every offset inside such a step.
TEST(Syntax, FindsEveryStopInsideLongStrings) {
  // Offsets 0 to 19 with an 11-byte tail put each stop at every position within a multi-byte step,
  // with plain bytes on both sides.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string head(at, 'a'), tail(11, 'z');
    auto text = [&](std::string_view middle) { return "\"" + head + std::string(middle) + tail + "\""; };

    auto escaped = json::parse(text("\\n"));
    ASSERT_TRUE(escaped) << at;
    EXPECT_EQ(std::get<std::string>(escaped->data), head + "\n" + tail);

    auto wide = json::parse(text("\xC3\xB1"));
    ASSERT_TRUE(wide) << at;
    EXPECT_EQ(std::get<std::string>(wide->data), head + "\xC3\xB1" + tail);

    auto bad = json::parse(text("\xFF"));
    ASSERT_FALSE(bad) << at;
    EXPECT_EQ(bad.error().message, "invalid unicode code point");

    auto control = json::parse(text("\x01"));
    ASSERT_FALSE(control) << at;
    EXPECT_EQ(json::to_string(control.error()),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                  std::to_string(at + 2));

    // The inner quote ends the string early, so the tail is read as array content and the
    // separator check fails.
    auto quoted = json::parse("[" + text("\"") + "]");
    ASSERT_FALSE(quoted) << at;
    EXPECT_EQ(quoted.error().message, "expected `,` or `]`");
  }
}

TEST(Syntax, ReadsNumbersExactly) {
  struct Number {
    std::string text;
    json::Value expected;
  };
  // Integers up to UINT64_MAX stay unsigned and negatives down to INT64_MIN stay signed. One step
  // beyond either becomes a double, as does -0. Underflow yields zero instead of an error, and a
  // zero mantissa gives zero whatever the exponent.
  for (const auto& [text, expected] : {
           Number{"0", {std::uint64_t{0}}},
           Number{"18446744073709551615", {UINT64_MAX}},
           Number{"-9223372036854775808", {INT64_MIN}},
           Number{"-9223372036854775809", {-9223372036854775808.0}},
           Number{"18446744073709551616", {18446744073709551616.0}},
           Number{"-0", {-0.0}},
           Number{"0.1", {0.1}},
           Number{"2.2250738585072011e-308", {2.2250738585072011e-308}},
           Number{"1E-400", {0.0}},
           Number{"1e-99999999999999999999", {0.0}},
           Number{"-0.0e99999999999999999999", {-0.0}},
           Number{" \t\r\n1.5e+2 \t\r\n", {150.0}},
       }) {
    auto value = json::parse(text);
    ASSERT_TRUE(value) << text;
    // Variant equality also compares the alternative, so an integer where a double is expected
    // fails.
    EXPECT_EQ(value->data, expected.data) << text;
  }
}

TEST(Syntax, KeepsMembersInOrder) {
  auto value = json::parse(R"({"b":1,"a":[true,null,"x"],"b":2})");
  ASSERT_TRUE(value);
  const auto& members = std::get<json::Value::Object>(value->data);
  // Duplicate keys are all kept, so b appears twice and the object has three members in input
  // order.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(std::get<json::Value::Array>(members[1].value.data).size(), 3u);
}

}  // namespace

// The value tree's readers and value descriptions, as the command payloads use them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "json/value.h"

namespace {

// Marks the test failed, naming the text, when it does not parse, and then returns a default
// `json::Value`, so the case fails on its own expectation instead of dereferencing an empty
// result.
json::Value parsed(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value{};
}

// Scalars are described with their text in backticks, strings are quoted and escaped, and
// sequences and maps are named by kind alone.
TEST(Value, Describe) {
  struct Case {
    std::string text;
    std::string found;
  };
  for (const auto& [text, found] : {
           Case{"null", "null"},
           Case{"true", "boolean `true`"},
           Case{"false", "boolean `false`"},
           Case{"0", "integer `0`"},
           Case{"-1", "integer `-1`"},
           Case{"18446744073709551615", "integer `18446744073709551615`"},
           Case{"1.5", "floating point `1.5`"},
           Case{"1.0", "floating point `1.0`"},
           Case{"1e3", "floating point `1000.0`"},
           Case{"-0", "floating point `-0.0`"},
           Case{"1e300", "floating point `1" + std::string(300, '0') + ".0`"},
           Case{"-1.5e-7", "floating point `-0.00000015`"},
           Case{R"("")", R"(string "")"},
           Case{R"("a\"b\\c\n\t\u0001")", R"(string "a\"b\\c\n\t\u{1}")"},
           Case{R"("\u00f1")", "string \"\u00f1\""},
           Case{R"("\u007f\u0080\u0085\u009f\u00a0")", "string \"\\u{7f}\\u{80}\\u{85}\\u{9f}\u00a0\""},
           Case{"[1]", "sequence"},
           Case{R"({"a":1})", "map"},
       }) {
    EXPECT_EQ(json::describe(parsed(text)), found) << text;
  }
}

// Each `Reader` reduces one accessor's result to "ok" or its error's text, so one table can mix
// result types. A wrong kind gives "invalid type" and an integer out of range gives "invalid
// value", but 1.0 fails u16 as a type even though it fits.
TEST(Value, Readers) {
  using Reader = std::function<std::string(const json::Value&)>;
  auto text_of = [](auto result) -> std::string {
    if (!result) return json::to_string(result.error());
    return "ok";
  };
  Reader string = [&](const json::Value& v) { return text_of(json::as_string(v)); };
  Reader boolean = [&](const json::Value& v) { return text_of(json::as_bool(v)); };
  Reader u16 = [&](const json::Value& v) { return text_of(json::as_u16(v)); };
  Reader u64 = [&](const json::Value& v) { return text_of(json::as_u64(v)); };
  Reader strings = [&](const json::Value& v) { return text_of(json::as_strings(v)); };
  struct Case {
    Reader read;
    std::string text;
    std::string result;
  };
  // One past the u64 maximum parses as the float 18446744073709552000.0, so it fails as a type,
  // not a range.
  for (const auto& [read, text, result] : {
           Case{string, R"("")", "ok"},
           Case{string, "1", "invalid type: integer `1`, expected a string"},
           Case{string, "null", "invalid type: null, expected a string"},
           Case{boolean, "false", "ok"},
           Case{boolean, "null", "invalid type: null, expected a boolean"},
           Case{boolean, R"("true")", R"(invalid type: string "true", expected a boolean)"},
           Case{u16, "65535", "ok"},
           Case{u16, "70000", "invalid value: integer `70000`, expected u16"},
           Case{u16, "-1", "invalid value: integer `-1`, expected u16"},
           Case{u16, "1.0", "invalid type: floating point `1.0`, expected u16"},
           Case{u16, "[]", "invalid type: sequence, expected u16"},
           Case{u64, "18446744073709551615", "ok"},
           Case{u64, "-1", "invalid value: integer `-1`, expected u64"},
           Case{u64, "1.5", "invalid type: floating point `1.5`, expected u64"},
           Case{u64, "18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u64"},
           Case{u64, R"("2")", R"(invalid type: string "2", expected u64)"},
           Case{strings, "[]", "ok"},
           Case{strings, R"(["a","b"])", "ok"},
           Case{strings, "{}", "invalid type: map, expected a sequence"},
           Case{strings, R"(["a",1])", "invalid type: integer `1`, expected a string"},
       }) {
    EXPECT_EQ(read(parsed(text)), result) << text;
  }
  // The table only checks for "ok"; these lines check the values read, with the flags in order.
  EXPECT_EQ(*json::as_u16(parsed("6112")), 6112);
  EXPECT_EQ(*json::as_strings(parsed(R"(["-w","-x"])")), (std::vector<std::string>{"-w", "-x"}));
}

// With a repeated key, `find` yields the last member, "b"; it gives nullptr for a missing key and
// for a sequence or null.
TEST(Value, FindTakesTheLastRepeatedMember) {
  json::Value payload = parsed(R"({"gameId":"a","x":null,"gameId":"b"})");
  ASSERT_NE(payload.find("gameId"), nullptr);
  EXPECT_EQ(*json::as_string(*payload.find("gameId")), "b");
  EXPECT_EQ(payload.find("realmIp"), nullptr);
  EXPECT_EQ(parsed(R"(["gameId"])").find("gameId"), nullptr);
  EXPECT_EQ(parsed("null").find("gameId"), nullptr);
}

}  // namespace

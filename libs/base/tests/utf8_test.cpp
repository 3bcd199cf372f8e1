/*
 * Checks the UTF-8 and UTF-16 helpers. Lossy conversion must replace each maximal invalid
 * sequence, and validity must match lossy conversion leaving the input unchanged. UTF-16
 * conversion must round-trip, with unpaired surrogates flagged or replaced.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

struct LossyCase {
  std::string input;
  std::string expected;
};

TEST(Utf8, LossyReplacesEachMaximalInvalidSequence) {
  // r is the text that each replaced sequence becomes.
  const std::string r = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xC3\xB1", "\xC3\xB1"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                       // truncated three-byte sequence: one replacement
      {"\xE2\x82" "A", r + "A"},
      {"\xF0\x9F\x98", r},                   // truncated four-byte sequence
      {"\xED\xA0\x80", r + r + r},           // encoded surrogate: every byte on its own
      {"\xC0\xAF", r + r},                   // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},   // above U+10FFFF
      {"\x80\x80", r + r},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::to_utf8_lossy(c.input), c.expected) << testing::PrintToString(c.input);
    // Input is valid exactly when its lossy form equals it, so the same table also checks
    // is_valid_utf8.
    EXPECT_EQ(base::is_valid_utf8(c.input), c.input == c.expected) << testing::PrintToString(c.input);
  }
}

TEST(Utf8, Utf16RoundTripAndUnpairedSurrogates) {
  EXPECT_EQ(base::to_utf16(""), u"");
  EXPECT_EQ(base::to_utf16("a\xC3\xB1\xF0\x9F\x98\x80"), u"a\u00F1\U0001F600");
  // The length-3 strings keep an embedded NUL, so conversion must go by length, not stop at a
  // terminator.
  EXPECT_EQ(base::to_utf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(base::from_utf16_lossy(u"a\u00F1\U0001F600"), "a\xC3\xB1\xF0\x9F\x98\x80");
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  EXPECT_EQ(base::from_utf16_lossy(lone), "x\xEF\xBF\xBDy");
  EXPECT_FALSE(base::is_valid_utf16(lone));
  // A low surrogate with no high one before it is invalid too.
  const char16_t trailing_low[] = {0xDC00, 0};
  EXPECT_FALSE(base::is_valid_utf16(trailing_low));
  EXPECT_TRUE(base::is_valid_utf16(u"\U0001F600"));
}

}  // namespace

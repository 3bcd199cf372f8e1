/*
 * Checks the UTF-8/UTF-16 conversions: to_wide adds exactly one zero unit after the converted
 * text, and from_wide_lossy converts just the units it is given, inner zeros included.
 */
#include "platform_win/wide.h"

#include <gtest/gtest.h>

namespace {

using platform_win::from_wide_lossy;
using platform_win::to_wide;

TEST(Wide, ToWideAppendsOneTerminatingUnit) {
  EXPECT_EQ(to_wide(""), std::u16string(1, u'\0'));
  EXPECT_EQ(to_wide("BNETIP"), std::u16string(u"BNETIP\0", 7));
  EXPECT_EQ(to_wide(std::string("a\0b", 3)), std::u16string(u"a\0b\0", 4));  // inner 0 copied
  // Two UTF-8 sequences, of 2 and 4 bytes, become one unit and a surrogate pair, plus the
  // terminator: 4 units.
  EXPECT_EQ(to_wide("\xC3\xB1\xF0\x9F\x98\x80"), std::u16string(u"\u00F1\U0001F600\0", 4));
}

TEST(Wide, FromWideDecodesExactlyTheGivenUnits) {
  const char16_t lone[] = {0xD800};
  // An unpaired high surrogate comes out as U+FFFD rather than failing.
  EXPECT_EQ(from_wide_lossy({lone, 1}), "\xEF\xBF\xBD");
  const char16_t pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(from_wide_lossy({pair, 2}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(from_wide_lossy(std::u16string_view(u"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(from_wide_lossy({}), "");
}

}  // namespace

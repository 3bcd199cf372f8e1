#include "base/path_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PathText, RoundTripsUnicodeAndReplacesWhatIsNot) {
  const std::string text = "D:\\Juegos/Diablo II \xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80";
  auto path = base::path_from_text(text);
  EXPECT_EQ(base::path_text(path), text);
  EXPECT_TRUE(base::is_unicode_path(path));
  EXPECT_EQ(path.filename(), base::path_from_text("Diablo II \xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80"));

  // A name the system allows but Unicode does not: an invalid byte (POSIX), a lone surrogate
  // (Windows). On Windows an invalid UTF-8 text already becomes U+FFFD on the way in.
  using Char = std::filesystem::path::value_type;
  const Char lone = sizeof(Char) == 1 ? Char(0xFF) : Char(0xD800);
  const std::filesystem::path odd(std::filesystem::path::string_type{Char('a'), lone, Char('b')});
  EXPECT_FALSE(base::is_unicode_path(odd));
  EXPECT_EQ(base::path_text(odd), "a\xEF\xBF\xBD" "b");
}

}  // namespace

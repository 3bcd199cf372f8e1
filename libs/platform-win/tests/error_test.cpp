/*
 * Checks the display text of each error kind, including the fixed 61-character sentence that
 * Unsupported gives.
 */
#include "platform_win/error.h"

#include <gtest/gtest.h>

namespace {

using platform_win::PlatformError;

TEST(PlatformError, DisplayTexts) {
  EXPECT_EQ(to_string(PlatformError::registry("exe path is not valid UTF-8")),
            "registry error: exe path is not valid UTF-8");
  EXPECT_EQ(to_string(PlatformError::spawn("process snapshot failed")),
            "process spawn error: process snapshot failed");
  std::string unsupported = to_string(PlatformError::unsupported());
  EXPECT_EQ(unsupported, "this feature is Windows-only and unavailable on this platform");
  // Pinning the length catches any added character or trailing space.
  EXPECT_EQ(unsupported.size(), 61u);
}

}  // namespace

/*
 * Checks how IoError renders. A system error shows its trimmed system text, then the code in
 * parentheses; a custom error shows its fixed text alone.
 */
#include "base/io_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::EndsWith;

TEST(IoError, SystemErrorShowsTheSystemsTextAndTheCode) {
  auto error = base::IoError::from_os(2);
  EXPECT_EQ(error.kind, base::ErrorKind::NotFound);
  EXPECT_FALSE(error.message.empty());
  EXPECT_THAT(error.message, testing::Not(EndsWith(" "))) << "trailing white space is removed";
  EXPECT_EQ(base::to_string(error), error.message + " (os error 2)");
}

TEST(IoError, FixedTextShowsAlone) {
  auto error = base::IoError::custom(base::ErrorKind::WriteZero, "failed to write whole buffer");
  EXPECT_EQ(base::to_string(error), "failed to write whole buffer");
}

}  // namespace

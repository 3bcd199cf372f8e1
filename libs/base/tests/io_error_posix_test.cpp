/*
 * POSIX-only checks. An IoError from code 2 must read as the system's text followed by the code.
 * env_var must return a value only when the variable is set and valid UTF-8.
 */
#include <gtest/gtest.h>

#include "base/env.h"
#include "base/io_error.h"

#include <cstdlib>

namespace {

TEST(IoErrorPosix, CodeTwoReadsAsStrerror) {
  EXPECT_EQ(base::to_string(base::IoError::from_os(2)), "No such file or directory (os error 2)");
}

TEST(EnvVar, AbsentWhenUnsetOrNotUtf8) {
  ::setenv("VEXMOOR_TEST_VALUE", "caf\xC3\xA9", 1);
  EXPECT_EQ(base::env_var("VEXMOOR_TEST_VALUE"), "caf\xC3\xA9");
  ::setenv("VEXMOOR_TEST_VALUE", "", 1);
  // A variable set to an empty value is present, not absent.
  EXPECT_EQ(base::env_var("VEXMOOR_TEST_VALUE"), "");
  ::setenv("VEXMOOR_TEST_VALUE", "caf\xE9", 1);
  EXPECT_EQ(base::env_var("VEXMOOR_TEST_VALUE"), std::nullopt);
  ::unsetenv("VEXMOOR_TEST_VALUE");
  EXPECT_EQ(base::env_var("VEXMOOR_TEST_VALUE"), std::nullopt);
}

}  // namespace

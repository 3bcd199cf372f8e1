/*
 * Sets a variable with setenv, overwriting any earlier value, or removes it with unsetenv when the
 * value is null.
 */
#include <cstdlib>

#include "test_env.h"

namespace launcher_core::test {

void set_env(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

}  // namespace launcher_core::test

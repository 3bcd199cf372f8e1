/*
 * Sets a variable, overwriting any existing value, or removes it when there is no value.
 */
#include <cstdlib>

#include "test_support/scoped_env.h"

namespace test_support {

void set_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace test_support

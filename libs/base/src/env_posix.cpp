/*
 * Looks a variable up with getenv and returns a copy only when its bytes are valid UTF-8.
 */
#include <cstdlib>

#include "base/env.h"
#include "base/utf8.h"

namespace base {

std::optional<std::string> env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace base

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// The value of an environment variable as UTF-8: absent when unset or not valid Unicode.
// Thread-safe as long as nobody changes the environment meanwhile.
[[nodiscard]] std::optional<std::string> env_var(std::string_view name);

}  // namespace base

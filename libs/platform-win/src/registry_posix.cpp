/*
 * Off Windows both registry writers return Unsupported, ignore their arguments and write nothing.
 */
#include "platform_win/registry.h"

namespace platform_win {

std::expected<void, PlatformError> set_realm_registry(std::string_view) {
  return std::unexpected(PlatformError::unsupported());
}

std::expected<void, PlatformError> set_compat_layer(const std::filesystem::path&) {
  return std::unexpected(PlatformError::unsupported());
}

}  // namespace platform_win

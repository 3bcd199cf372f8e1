/*
 * Builds a PlatformError of each kind and turns it into display text. Registry and Spawn errors
 * put a prefix before their message, while Unsupported ignores any message and gives one fixed
 * sentence.
 */
#include "platform_win/error.h"

#include <utility>

namespace platform_win {

PlatformError PlatformError::registry(std::string message) { return {Kind::Registry, std::move(message)}; }

PlatformError PlatformError::spawn(std::string message) { return {Kind::Spawn, std::move(message)}; }

PlatformError PlatformError::unsupported() { return {Kind::Unsupported, {}}; }

// Unsupported breaks out of the switch to the shared return below, so whatever message it carries
// is never shown.
std::string to_string(const PlatformError& error) {
  switch (error.kind) {
    case PlatformError::Kind::Registry: return "registry error: " + error.message;
    case PlatformError::Kind::Spawn: return "process spawn error: " + error.message;
    case PlatformError::Kind::Unsupported: break;
  }
  return "this feature is Windows-only and unavailable on this platform";
}

}  // namespace platform_win

#pragma once
// The error of every platform-win operation.

#include <string>

namespace platform_win {

struct PlatformError {
  enum class Kind {
    Registry,     // a registry key could not be opened or a value not written
    Spawn,        // a process could not be started, or the process list not read
    Unsupported,  // the operation needs Windows; never produced by the Windows build
  };

  Kind kind = Kind::Unsupported;
  std::string message;  // final text of the cause (system errors already rendered); empty for Unsupported

  [[nodiscard]] static PlatformError registry(std::string message);
  [[nodiscard]] static PlatformError spawn(std::string message);
  [[nodiscard]] static PlatformError unsupported();

  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// "registry error: {}", "process spawn error: {}", or
// "this feature is Windows-only and unavailable on this platform".
[[nodiscard]] std::string to_string(const PlatformError& error);

}  // namespace platform_win

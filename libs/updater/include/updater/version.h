#pragma once
// Semantic versions ("1.2.3", "1.2.3-rc.1", "1.2.3+build") and their precedence.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after '-'; build metadata is dropped

  // Semantic-version precedence: numeric parts, then a pre-release sorts before its release,
  // identifiers compared numerically when both are digits, else by bytes, digits before others.
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

// Fails with a short reason ("leading zero in `01`", ...) when `text` is no semantic version.
[[nodiscard]] std::expected<Version, std::string> parse_version(std::string_view text);

}  // namespace updater

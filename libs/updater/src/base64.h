#pragma once
// Standard Base64 (RFC 4648, with padding), as minisign writes it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace updater::detail {

// None when `text` is not padded standard Base64 (no blanks, no line breaks).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace updater::detail

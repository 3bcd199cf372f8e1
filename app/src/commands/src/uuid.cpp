#include "uuid.h"

namespace app {

std::string format_uuid_v4(std::array<std::uint8_t, 16> random) {
  random[6] = static_cast<std::uint8_t>((random[6] & 0x0F) | 0x40);
  random[8] = static_cast<std::uint8_t>((random[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < random.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[random[i] >> 4]);
    text.push_back(digits[random[i] & 0x0F]);
  }
  return text;
}

std::string new_uuid_v4() { return format_uuid_v4(system_random_16()); }

}  // namespace app

/*
 * Adds the 0 unit that Windows calls need to base's UTF-16 conversion; the reverse direction
 * passes straight through.
 */
#include "platform_win/wide.h"

#include "base/utf8.h"

namespace platform_win {

std::u16string to_wide(std::string_view text) {
  std::u16string units = base::to_utf16(text);
  units.push_back(u'\0');
  return units;
}

std::string from_wide_lossy(std::u16string_view units) { return base::from_utf16_lossy(units); }

}  // namespace platform_win

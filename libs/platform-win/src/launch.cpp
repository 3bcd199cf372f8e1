// The portable half of a start: its parameter text.
#include "platform_win/launch.h"

namespace platform_win {

std::string parameter_text(std::span<const std::string> args) {
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    bool quote = args[i].find(' ') != std::string::npos;
    if (quote) text += '"';
    text += args[i];
    if (quote) text += '"';
  }
  return text;
}

}  // namespace platform_win

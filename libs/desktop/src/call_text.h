#pragma once
// The page's call text as the bridge script writes it: {"cmd": name, "args": value} or
// {"cmd": name, "raw": [bytes]}.

#include <optional>
#include <string>
#include <string_view>

#include "desktop/invocation.h"

namespace desktop {

struct CallText {
  std::string command;
  // "raw" wins over "args"; null without either. Elements of "raw" that are no whole numbers are
  // skipped, the others kept modulo 256.
  Invocation::Payload payload;
};

// nullopt when the text is no JSON object with a text "cmd" (only a page bypassing the bridge
// sends that).
[[nodiscard]] std::optional<CallText> read_call_text(std::string_view text);

}  // namespace desktop

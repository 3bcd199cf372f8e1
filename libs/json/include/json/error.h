#pragma once
// The reader's error: the first fault met, with the place where reading stopped.

#include <cstddef>
#include <string>

namespace json {

struct Error {
  std::string message;     // e.g. "missing field `id`", "expected value"
  std::size_t line = 1;    // counted from 1
  std::size_t column = 0;  // bytes of `line` up to and including the byte where reading stopped;
                           // 0 when it stopped before the line's first byte (an empty text)
};

// "{message} at line {line} column {column}".
[[nodiscard]] std::string to_string(const Error& error);

}  // namespace json

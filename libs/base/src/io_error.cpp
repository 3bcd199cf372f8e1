/*
 * Builds IoError values: OS ones carry code, kind and system text; custom ones have no code.
 */
#include "base/io_error.h"

#include <utility>

namespace base {

IoError IoError::from_os(int code) {
  return IoError{code, kind_of(code), system_message(code)};
}

IoError IoError::custom(ErrorKind kind, std::string message) {
  return IoError{std::nullopt, kind, std::move(message)};
}

std::string to_string(const IoError& error) {
  // Example: code 2 gives the message followed by " (os error 2)".
  if (!error.code) return error.message;
  return error.message + " (os error " + std::to_string(*error.code) + ")";
}

}  // namespace base

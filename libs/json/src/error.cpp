/*
 * Formats a reader Error as its message, then its line and column.
 */
#include "json/error.h"

namespace json {

std::string to_string(const Error& error) {
  return error.message + " at line " + std::to_string(error.line) + " column " + std::to_string(error.column);
}

}  // namespace json

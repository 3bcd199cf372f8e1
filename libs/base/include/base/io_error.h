#pragma once
// The input/output error shared by every library, and the system's texts for error codes.

#include <optional>
#include <string>

namespace base {

// What a caller branches on; the code, when the system gave one, stays beside it.
enum class ErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  UnexpectedEof,
  Interrupted,
  Unsupported,
  FileTooLarge,
  Other,
};

struct IoError {
  std::optional<int> code;  // errno on POSIX, the Win32 or Winsock code on Windows
  ErrorKind kind = ErrorKind::Other;
  std::string message;

  // An error the system reported: its kind and message follow from the code.
  [[nodiscard]] static IoError from_os(int code);
  // An error with a fixed text of our own, such as "failed to write whole buffer".
  [[nodiscard]] static IoError custom(ErrorKind kind, std::string message);

  friend bool operator==(const IoError&, const IoError&) = default;
};

// "{message} (os error {code})" for system errors, the bare message otherwise.
[[nodiscard]] std::string to_string(const IoError& error);

// The error of the calling thread's last failed system call (errno / GetLastError).
[[nodiscard]] IoError last_os_error();

// The system's message for a code: strerror on POSIX; FormatMessageW on Windows, trailing
// white space removed.
[[nodiscard]] std::string system_message(int code);

// The kind a system error code falls under.
[[nodiscard]] ErrorKind kind_of(int code);

}  // namespace base

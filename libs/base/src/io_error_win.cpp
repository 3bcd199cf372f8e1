/*
 * Maps Windows error codes to IoError: last_os_error reads GetLastError, system_message asks the
 * system for the text, and kind_of groups codes into ErrorKind.
 */
#include <windows.h>
#include <winsock2.h>

#include <string_view>

#include "base/io_error.h"
#include "base/utf8.h"

namespace base {

IoError last_os_error() { return IoError::from_os(static_cast<int>(::GetLastError())); }

std::string system_message(int code) {
  wchar_t buffer[512];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, buffer, std::size(buffer), nullptr);
  // Without system text, code 1234 gives "Unknown error (1234)".
  if (length == 0) return "Unknown error (" + std::to_string(code) + ")";
  std::u16string_view text(reinterpret_cast<const char16_t*>(buffer), length);
  // System messages end with a line break, trimmed so that to_string can append its suffix on the
  // same line.
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' ||
                           text.back() == u'\t'))
    text.remove_suffix(1);
  return from_utf16_lossy(text);
}

ErrorKind kind_of(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ErrorKind::NotFound;
    case ERROR_ACCESS_DENIED:
    // Sharing and lock violations count as PermissionDenied: the file exists, but another opener
    // blocks this access.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return ErrorKind::PermissionDenied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return ErrorKind::AlreadyExists;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME: return ErrorKind::InvalidInput;
    case ERROR_TIMEOUT:
    // WSAETIMEDOUT is the socket layer's timeout, declared by winsock2.h.
    case WSAETIMEDOUT: return ErrorKind::TimedOut;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ErrorKind::Unsupported;
    default: return ErrorKind::Other;
  }
}

}  // namespace base

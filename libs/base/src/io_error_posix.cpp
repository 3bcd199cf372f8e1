#include <cerrno>
#include <cstring>

#include "base/io_error.h"

namespace base {

IoError last_os_error() { return IoError::from_os(errno); }

std::string system_message(int code) {
  char buffer[256];
  // GNU strerror_r: returns a pointer to the text, which may or may not be `buffer`.
  return ::strerror_r(code, buffer, sizeof buffer);
}

ErrorKind kind_of(int code) {
  switch (code) {
    case ENOENT: return ErrorKind::NotFound;
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case EEXIST: return ErrorKind::AlreadyExists;
    case EINVAL: return ErrorKind::InvalidInput;
    case ETIMEDOUT: return ErrorKind::TimedOut;
    case EINTR: return ErrorKind::Interrupted;
    case ENOSYS:
    case EOPNOTSUPP:
    case ENOLCK: return ErrorKind::Unsupported;
    default: return ErrorKind::Other;
  }
}

}  // namespace base

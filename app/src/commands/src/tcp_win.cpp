#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>

#include "launcher_core/sockaddr.h"
#include "tcp.h"

namespace app {
namespace {

// Winsock must be started once per process before any other call.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

class Socket {
 public:
  explicit Socket(SOCKET handle) : handle_(handle) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }
  [[nodiscard]] SOCKET get() const { return handle_; }
  void close() {
    if (handle_ != INVALID_SOCKET) ::closesocket(handle_);
    handle_ = INVALID_SOCKET;
  }

 private:
  SOCKET handle_;
};

}  // namespace

bool connect_then_close(const launcher_core::SocketAddress& address, std::chrono::milliseconds limit) {
  sockaddr_storage storage{};
  int length = launcher_core::to_sockaddr(address, storage);
  const auto* target = reinterpret_cast<const sockaddr*>(&storage);
  if (!winsock_ready()) return false;
  Socket socket(::socket(target->sa_family, SOCK_STREAM, IPPROTO_TCP));
  if (socket.get() == INVALID_SOCKET) return false;
  u_long non_blocking = 1;
  if (::ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0) return false;
  if (::connect(socket.get(), target, length) != 0) {
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket.get(), &writable);
    FD_SET(socket.get(), &failed);
    timeval wait{static_cast<long>(limit.count() / 1000),
                 static_cast<long>((limit.count() % 1000) * 1000)};
    if (::select(0, nullptr, &writable, &failed, &wait) <= 0) return false;
    if (FD_ISSET(socket.get(), &failed) || !FD_ISSET(socket.get(), &writable)) return false;
    // Windows reports a failed connect in the error set; the socket's own error is checked too,
    // as on POSIX, so no stack's reading of select can pass a refused connection.
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
        error != 0) {
      return false;
    }
  }
  socket.close();
  return true;
}

}  // namespace app

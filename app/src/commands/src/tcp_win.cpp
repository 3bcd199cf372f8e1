#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>

#include "base/utf8.h"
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

struct AddrInfoFree {
  void operator()(ADDRINFOW* info) const { ::FreeAddrInfoW(info); }
};

}  // namespace

std::optional<SocketAddress> resolve_first(const std::string& host, std::uint16_t port,
                                           bool numeric) {
  if (!winsock_ready()) return std::nullopt;
  std::u16string wide = base::to_utf16(host);
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numeric ? AI_NUMERICHOST : 0;
  ADDRINFOW* found = nullptr;
  if (::GetAddrInfoW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr, &hints, &found) != 0) {
    return std::nullopt;
  }
  std::unique_ptr<ADDRINFOW, AddrInfoFree> owner(found);
  if (found == nullptr || found->ai_addrlen > sizeof(SocketAddress::bytes)) return std::nullopt;
  SocketAddress address;
  address.length = found->ai_addrlen;
  std::memcpy(address.bytes.data(), found->ai_addr, found->ai_addrlen);
  // The port sits at the same place in sockaddr_in and sockaddr_in6.
  auto* in = reinterpret_cast<sockaddr_in*>(address.bytes.data());
  in->sin_port = ::htons(port);
  return address;
}

bool connect_then_close(const SocketAddress& address, std::chrono::milliseconds limit) {
  const auto* target = reinterpret_cast<const sockaddr*>(address.bytes.data());
  Socket socket(::socket(target->sa_family, SOCK_STREAM, IPPROTO_TCP));
  if (socket.get() == INVALID_SOCKET) return false;
  u_long non_blocking = 1;
  if (::ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0) return false;
  if (::connect(socket.get(), target, static_cast<int>(address.length)) != 0) {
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

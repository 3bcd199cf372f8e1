/*
 * Implements the same socket helpers over Winsock. A SOCKET is stored in Socket's intptr_t handle
 * and closed with closesocket. Winsock is started once per process, on first use, by
 * listen_loopback or connect_loopback. The other helpers act only on sockets those calls made, so
 * they skip that check.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
#include <utility>

#include "socket.h"

namespace http_testing::detail {
namespace {

SOCKET raw(const Socket& socket) { return static_cast<SOCKET>(socket.get()); }

bool winsock_ready() {
  // A function-local static runs WSAStartup once even with concurrent callers and keeps the
  // result, so after a failure every later call fails at once too.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (valid()) ::closesocket(static_cast<SOCKET>(handle_));
    handle_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (valid()) ::closesocket(static_cast<SOCKET>(handle_));
}

std::intptr_t Socket::release() { return std::exchange(handle_, invalid); }

std::expected<Socket, std::string> listen_loopback(int backlog, std::uint16_t port) {
  if (!winsock_ready()) return std::unexpected("WSAStartup failed");
  SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Winsock reports errors through WSAGetLastError, not errno, so the message carries that code.
  if (handle == INVALID_SOCKET) return std::unexpected("socket: error " + std::to_string(WSAGetLastError()));
  Socket socket(static_cast<std::intptr_t>(handle));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(handle, backlog) != 0) {
    return std::unexpected("bind/listen: error " + std::to_string(WSAGetLastError()));
  }
  return socket;
}

std::uint16_t local_port(const Socket& socket) {
  sockaddr_in address{};
  // Winsock's getsockname takes an int length rather than socklen_t.
  int size = sizeof address;
  ::getsockname(raw(socket), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// The dynamic port range's start since Windows Vista.
unsigned ephemeral_port_floor() { return 49152; }

bool wait_readable(const Socket& socket, int timeout_ms) {
  // POLLRDNORM is the Winsock event for normal data; on a listener it also reports a pending
  // connection.
  WSAPOLLFD entry{raw(socket), POLLRDNORM, 0};
  return ::WSAPoll(&entry, 1, timeout_ms) > 0;
}

Socket accept_connection(const Socket& listener) {
  SOCKET handle = ::accept(raw(listener), nullptr, nullptr);
  // accept gives INVALID_SOCKET on failure, which maps to the default invalid Socket so that
  // callers can test valid().
  return handle == INVALID_SOCKET ? Socket() : Socket(static_cast<std::intptr_t>(handle));
}

Socket connect_loopback(std::uint16_t port) {
  if (!winsock_ready()) return Socket();
  SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) return Socket();
  Socket socket(static_cast<std::intptr_t>(handle));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return Socket();
  return socket;
}

long receive(const Socket& socket, std::span<char> buffer) {
  return ::recv(raw(socket), buffer.data(), static_cast<int>(buffer.size()), 0);
}

bool send_all(const Socket& socket, std::string_view data) {
  while (!data.empty()) {
    // Winsock's send takes an int length and has no SIGPIPE, so no signal flag is passed.
    int sent = ::send(raw(socket), data.data(), static_cast<int>(data.size()), 0);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void reset_on_close(const Socket& socket) {
  linger option{1, 0};
  ::setsockopt(static_cast<SOCKET>(socket.get()), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option);
}

}  // namespace http_testing::detail

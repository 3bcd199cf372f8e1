/*
 * Implements the socket helpers over BSD sockets. Socket owns a file descriptor and closes it on
 * destruction or move assignment, and release hands the descriptor back while leaving the Socket
 * invalid. Sockets are made close-on-exec, so programs started through spawn do not inherit them.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "socket.h"

namespace http_testing::detail {

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (valid()) ::close(static_cast<int>(handle_));
    handle_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (valid()) ::close(static_cast<int>(handle_));
}

std::intptr_t Socket::release() { return std::exchange(handle_, invalid); }

std::expected<Socket, std::string> listen_loopback(int backlog, std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  auto fd = static_cast<int>(socket.get());
  // A port of 0 lets bind choose a free one, which local_port then reads back through getsockname.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
    return std::unexpected(std::string("bind/listen: ") + std::strerror(errno));
  }
  return socket;
}

std::uint16_t local_port(const Socket& socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(static_cast<int>(socket.get()), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

unsigned ephemeral_port_floor() {
  unsigned floor = 32768;
  // The file holds the low and high bounds of the range, and only the first number is read.
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> floor;
  return floor;
}

bool wait_readable(const Socket& socket, int timeout_ms) {
  pollfd entry{static_cast<int>(socket.get()), POLLIN, 0};
  // Only a positive poll result counts; a timeout (0) and an error (-1) both report not readable.
  return ::poll(&entry, 1, timeout_ms) > 0;
}

Socket accept_connection(const Socket& listener) {
  return Socket(::accept4(static_cast<int>(listener.get()), nullptr, nullptr, SOCK_CLOEXEC));
}

Socket connect_loopback(std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (!socket.valid() || ::connect(static_cast<int>(socket.get()), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return Socket();
  }
  return socket;
}

long receive(const Socket& socket, std::span<char> buffer) {
  return ::recv(static_cast<int>(socket.get()), buffer.data(), buffer.size(), 0);
}

bool send_all(const Socket& socket, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE, so
    // send_all can report the gone peer as false.
    auto sent = ::send(static_cast<int>(socket.get()), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void reset_on_close(const Socket& socket) {
  // Linger is on with a zero timeout, so close discards any unsent data and sends RST instead of
  // the normal FIN.
  linger option{1, 0};
  ::setsockopt(static_cast<int>(socket.get()), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option);
}

}  // namespace http_testing::detail

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tcp.h"

namespace app {
namespace {

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }
  [[nodiscard]] int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct AddrInfoFree {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

}  // namespace

std::optional<SocketAddress> resolve_first(const std::string& host, std::uint16_t port,
                                           bool numeric) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numeric ? AI_NUMERICHOST : 0;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::unique_ptr<addrinfo, AddrInfoFree> owner(found);
  if (found == nullptr || found->ai_addrlen > sizeof(SocketAddress::bytes)) return std::nullopt;
  SocketAddress address;
  address.length = found->ai_addrlen;
  std::memcpy(address.bytes.data(), found->ai_addr, found->ai_addrlen);
  // The port sits at the same place in sockaddr_in and sockaddr_in6.
  auto* in = reinterpret_cast<sockaddr_in*>(address.bytes.data());
  in->sin_port = htons(port);
  return address;
}

bool connect_then_close(const SocketAddress& address, std::chrono::milliseconds limit) {
  const auto* target = reinterpret_cast<const sockaddr*>(address.bytes.data());
  Socket socket(::socket(target->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return false;
  if (::connect(socket.get(), target, static_cast<socklen_t>(address.length)) != 0) {
    if (errno != EINPROGRESS) return false;
    pollfd wait{socket.get(), POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&wait, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      return false;
    }
  }
  socket.close();
  return true;
}

}  // namespace app

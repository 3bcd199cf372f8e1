// The guard's endpoint on Linux: a stream socket in the abstract namespace (no file to leave
// behind; the name goes with the process), peers told apart by SO_PEERCRED.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "base/io_error.h"
#include "single_instance.h"

namespace desktop::instance {

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

std::string os_error(const char* what) { return std::string(what) + ": " + base::to_string(base::last_os_error()); }

sockaddr_un address(const std::string& name, socklen_t& length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Abstract: a leading NUL, then the name (cut to fit).
  std::size_t size = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), size);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return addr;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Waits until `fd` is ready for `events` or the deadline passes.
std::expected<void, std::string> wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, remaining_ms(deadline));
    if (ready > 0) return {};
    if (ready == 0) return std::unexpected("timed out");
    if (errno != EINTR) return std::unexpected(os_error("poll"));
  }
}

class SocketConnection : public Connection {
 public:
  explicit SocketConnection(Fd fd) : fd_(std::move(fd)) {}

  std::expected<std::size_t, std::string> read(std::span<char> buffer, Clock::time_point deadline) override {
    for (;;) {
      if (auto ready = wait_for(fd_.get(), POLLIN, deadline); !ready) return std::unexpected(ready.error());
      ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR && errno != EAGAIN) return std::unexpected(os_error("recv"));
    }
  }

  std::expected<void, std::string> write(std::string_view data, Clock::time_point deadline) override {
    while (!data.empty()) {
      if (auto ready = wait_for(fd_.get(), POLLOUT, deadline); !ready) return std::unexpected(ready.error());
      ssize_t sent = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (sent >= 0) {
        data.remove_prefix(static_cast<std::size_t>(sent));
      } else if (errno != EINTR && errno != EAGAIN) {
        return std::unexpected(os_error("send"));
      }
    }
    return {};
  }

  bool same_user() override {
    ucred cred{};
    socklen_t size = sizeof(cred);
    return ::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
  }

 private:
  Fd fd_;
};

class SocketListener : public Listener {
 public:
  SocketListener(Fd socket, Fd wake) : socket_(std::move(socket)), wake_(std::move(wake)) {}

  std::expected<std::unique_ptr<Connection>, std::string> accept() override {
    pollfd entries[] = {{socket_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) return accept();
      return std::unexpected(os_error("poll"));
    }
    if (entries[1].revents != 0) {
      ::shutdown(socket_.get(), SHUT_RDWR);
      return nullptr;
    }
    int peer = ::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) return std::unexpected(os_error("accept"));
    return std::make_unique<SocketConnection>(Fd(peer));
  }

  void stop() override {
    std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake_.get(), &one, sizeof(one));
  }

 private:
  Fd socket_;
  Fd wake_;
};

}  // namespace

std::string endpoint_name(std::string_view identifier) {
  // Per user and per display, as Windows keeps one per user and session.
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) display = std::getenv("DISPLAY");
  return std::string(identifier) + ".instance-" + std::to_string(::geteuid()) + "-" + (display ? display : "");
}

std::expected<std::unique_ptr<Listener>, std::string> listen(const std::string& name) {
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return std::unexpected(os_error("socket"));
  socklen_t length = 0;
  sockaddr_un addr = address(name, length);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
    if (errno == EADDRINUSE) return nullptr;
    return std::unexpected(os_error("bind"));
  }
  if (::listen(socket.get(), 16) != 0) return std::unexpected(os_error("listen"));
  Fd wake(::eventfd(0, EFD_CLOEXEC));
  if (wake.get() < 0) return std::unexpected(os_error("eventfd"));
  return std::make_unique<SocketListener>(std::move(socket), std::move(wake));
}

std::expected<std::unique_ptr<Connection>, std::string> connect(const std::string& name, Clock::time_point) {
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.get() < 0) return std::unexpected(os_error("socket"));
  socklen_t length = 0;
  sockaddr_un addr = address(name, length);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
    // Nobody listens (ECONNREFUSED), or the holder's backlog is full (EAGAIN): not now.
    if (errno == ECONNREFUSED || errno == EAGAIN || errno == ENOENT) return nullptr;
    return std::unexpected(os_error("connect"));
  }
  return std::make_unique<SocketConnection>(std::move(socket));
}

HandOver this_start() {
  HandOver start;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  for (std::size_t begin = 0; begin < all.size();) {
    std::size_t end = all.find('\0', begin);
    if (end == std::string::npos) end = all.size();
    start.args.push_back(all.substr(begin, end - begin));
    begin = end + 1;
  }
  std::error_code ignored;
  start.cwd = std::filesystem::current_path(ignored).string();
  return start;
}

}  // namespace desktop::instance

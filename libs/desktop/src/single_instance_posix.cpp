// The guard's endpoint on Linux: a socket file in a folder that only this user may enter (so no
// other user can take the name first), taken under a lock file beside it (so a socket left by a
// killed process is replaced, never connected to for ever); peers told apart by SO_PEERCRED.
// Where the folder cannot be had private, or holds no socket or lock, the start runs on alone.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "base/file_lock.h"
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

// The name cannot be had here: the start runs on without hand-overs.
std::unexpected<ClaimError> alone(std::string text) {
  return std::unexpected(ClaimError{std::move(text), true});
}

struct Address {
  sockaddr_un addr{};
  socklen_t length = 0;
};

std::optional<Address> fitted(std::string_view path) {
  Address address;
  if (path.size() >= sizeof(address.addr.sun_path)) return std::nullopt;
  address.addr.sun_family = AF_UNIX;
  std::memcpy(address.addr.sun_path, path.data(), path.size());
  address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return address;
}

// The socket address of `name`, valid while `folder` is open.
struct SocketAddress {
  Fd folder;
  Address address;
  [[nodiscard]] const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address.addr); }
};

// An address holds 108 bytes, which a deep home folder passes: then the socket is reached through
// a descriptor of its folder, "/proc/self/fd/N/instance-…", the same file by a shorter way.
std::expected<SocketAddress, std::string> socket_address(const std::string& name) {
  if (auto direct = fitted(name)) return SocketAddress{Fd(), *direct};
  const std::string too_long = "the instance socket path " + name + " is too long";
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return std::unexpected(too_long);
  std::string folder_path = name.substr(0, slash);
  Fd folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) return std::unexpected(os_error(("open " + folder_path).c_str()));
  auto short_way = fitted("/proc/self/fd/" + std::to_string(folder.get()) + name.substr(slash));
  if (!short_way) return std::unexpected(too_long);
  return SocketAddress{std::move(folder), *short_way};
}

// A folder of this user's that nobody else may enter or change.
bool private_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR when it is what it should be, else this user's cache folder.
std::string base_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && private_folder(runtime)) return runtime;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* user = ::getpwuid(::geteuid());
    home = user ? user->pw_dir : "/";
  }
  return std::string(home) + "/.cache";
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

class SocketConnection : public Connection {
 public:
  // `stopped`: the listener's event that ends every wait, or -1.
  explicit SocketConnection(Fd fd, int stopped = -1) : fd_(std::move(fd)), stopped_(stopped) {}

  std::expected<std::size_t, std::string> read(std::span<char> buffer, Clock::time_point deadline) override {
    for (;;) {
      if (auto ready = wait_for(POLLIN, deadline); !ready) return std::unexpected(ready.error());
      ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR && errno != EAGAIN) return std::unexpected(os_error("recv"));
    }
  }

  std::expected<void, std::string> write(std::string_view data, Clock::time_point deadline) override {
    while (!data.empty()) {
      if (auto ready = wait_for(POLLOUT, deadline); !ready) return std::unexpected(ready.error());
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
  // Until the socket is ready for `events`, the deadline passes or the listener stops.
  std::expected<void, std::string> wait_for(short events, Clock::time_point deadline) {
    for (;;) {
      pollfd entries[] = {{fd_.get(), events, 0}, {stopped_, POLLIN, 0}};
      int ready = ::poll(entries, stopped_ >= 0 ? 2 : 1, remaining_ms(deadline));
      if (ready > 0) {
        if (stopped_ >= 0 && entries[1].revents != 0) return std::unexpected("stopped");
        return {};
      }
      if (ready == 0) return std::unexpected("timed out");
      if (errno != EINTR) return std::unexpected(os_error("poll"));
    }
  }

  Fd fd_;
  int stopped_;
};

class SocketListener : public Listener {
 public:
  SocketListener(std::string path, base::FileLock lock, Fd socket, Fd wake)
      : path_(std::move(path)), lock_(std::move(lock)), socket_(std::move(socket)), wake_(std::move(wake)) {}
  SocketListener(const SocketListener&) = delete;
  SocketListener& operator=(const SocketListener&) = delete;
  // The file goes while the lock is still held, so a successor's socket is never removed.
  ~SocketListener() override { ::unlink(path_.c_str()); }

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
    return std::make_unique<SocketConnection>(Fd(peer), wake_.get());
  }

  // The event stays set: every later poll on it, the connections' too, sees it.
  void stop() override {
    std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake_.get(), &one, sizeof(one));
  }

 private:
  std::string path_;
  base::FileLock lock_;
  Fd socket_;
  Fd wake_;
};

}  // namespace

std::expected<std::string, std::string> endpoint_name(std::string_view identifier) {
  std::string folder = base_folder();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  folder += "/" + std::string(identifier);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error(("mkdir " + folder).c_str()));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::unexpected("the instance folder " + folder + " is not a folder");
  }
  if (st.st_uid != ::geteuid()) {
    return std::unexpected("the instance folder " + folder + " is not this user's (its owner is user " +
                           std::to_string(st.st_uid) + ")");
  }
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::unexpected(os_error(("chmod " + folder).c_str()));
  // Some file systems take a chmod without keeping it.
  if (!private_folder(folder))
    return std::unexpected("the instance folder " + folder + " stays open to other users");
  // Per display, as Windows keeps one per user and session.
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) display = std::getenv("DISPLAY");
  std::string name = folder + "/instance-" + (display ? display : "");
  std::replace(name.begin() + static_cast<std::ptrdiff_t>(folder.size()) + 1, name.end(), '/', '_');
  return name;
}

// Every failure but another holder's lock leaves the name to nobody: the lock goes with it, so the
// next start finds the same failure at once rather than waiting for a holder that never answers.
std::expected<std::unique_ptr<Listener>, ClaimError> listen(const std::string& name) {
  // The lock decides who holds the name; it goes with its process, however that ends.
  std::string lock_path = name + ".lock";
  auto lock = base::FileLock::try_lock(lock_path);
  if (!lock) return alone("lock " + lock_path + ": " + base::to_string(lock.error()));
  if (!*lock) return nullptr;
  // What a killed holder left; only when there is one, so that a read-only folder says it is the
  // socket that cannot be made.
  struct stat left {};
  if (::lstat(name.c_str(), &left) == 0 && ::unlink(name.c_str()) != 0 && errno != ENOENT) {
    return alone(os_error(("unlink " + name).c_str()));
  }
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return alone(os_error("socket"));
  auto addr = socket_address(name);
  if (!addr) return alone(addr.error());
  if (::bind(socket.get(), addr->get(), addr->address.length) != 0)
    return alone(os_error(("bind " + name).c_str()));
  if (::listen(socket.get(), 64) != 0) return alone(os_error("listen"));
  Fd wake(::eventfd(0, EFD_CLOEXEC));
  if (wake.get() < 0) return alone(os_error("eventfd"));
  return std::make_unique<SocketListener>(name, std::move(**lock), std::move(socket), std::move(wake));
}

std::expected<std::unique_ptr<Connection>, std::string> connect(const std::string& name, Clock::time_point) {
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.get() < 0) return std::unexpected(os_error("socket"));
  auto addr = socket_address(name);
  if (!addr) return std::unexpected(addr.error());
  if (::connect(socket.get(), addr->get(), addr->address.length) != 0) {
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

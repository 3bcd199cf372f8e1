/*
 * Runs nginx as a child process for tests. start picks a free port, writes a configuration into a
 * temporary prefix folder, spawns nginx there and polls until the port accepts connections. Impl
 * owns the folder, the port and the child pid. Stopping sends SIGTERM and reaps the child, and
 * clearing the pid makes a second stop do nothing. On any failure in start the Impl is destroyed,
 * which stops a child that is still running.
 */
#include "http_testing/nginx.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "http_testing/certificates.h"
#include "http_testing/free_port.h"
#include "process_posix.h"
#include "socket.h"
#include "test_support/temp_dir.h"

namespace http_testing {
namespace {

std::string config_text(const NginxConfig& config, const std::filesystem::path& prefix, std::uint16_t port) {
  const auto p = prefix.string();
  std::ostringstream out;
  // With daemon and master process off, nginx stays in the foreground as one process, so the
  // spawned pid is the server itself and SIGTERM plus waitpid ends it.
  out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "error_log " << p << "/error.log;\npid " << p << "/nginx.pid;\n"
      << "events { worker_connections 64; }\n"
      << "http {\n  access_log off;\n  default_type application/octet-stream;\n  sendfile on;\n";
  // Every temp path goes into the prefix folder, so nginx writes nothing outside it.
  for (auto temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    out << "  " << temp << "_temp_path " << p << "/" << temp << ";\n";
  }
  out << "  server {\n    listen 127.0.0.1:" << port << (config.tls ? " ssl" : "") << ";\n";
  if (config.tls) {
    out << "    ssl_certificate " << config.tls->server_cert.string() << ";\n"
        << "    ssl_certificate_key " << config.tls->server_key.string() << ";\n";
  }
  // The locations text is pasted verbatim into the server block.
  out << "    root " << config.root.string() << ";\n    " << config.locations << "\n  }\n}\n";
  return out.str();
}

bool accepts(std::uint16_t port) { return detail::connect_loopback(port).valid(); }

}  // namespace

struct Nginx::Impl {
  test_support::TempDir prefix;
  std::uint16_t port = 0;
  bool tls = false;
  pid_t pid = -1;

  ~Impl() { stop(); }

  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }

  std::string log() const {
    std::ostringstream text;
    text << std::ifstream(prefix.path() / "error.log").rdbuf();
    return text.str();
  }
};

std::expected<Nginx, std::string> Nginx::start(const NginxConfig& config) {
  auto impl = std::make_unique<Impl>();
  auto port = free_loopback_port();  // nginx cannot tell which port it got
  if (!port) return std::unexpected(port.error());
  impl->port = *port;
  impl->tls = config.tls != nullptr;
  const auto conf = impl->prefix.path() / "nginx.conf";
  std::ofstream(conf) << config_text(config, impl->prefix.path(), impl->port);

  // -e points the error log into the prefix from the very start, so errors during start-up are
  // written where log() reads them.
  impl->pid = detail::spawn({"nginx", "-p", impl->prefix.path().string(), "-c", conf.string(), "-e",
                             (impl->prefix.path() / "error.log").string()});
  if (impl->pid < 0) return std::unexpected("nginx could not be started (is nginx-light installed?)");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!accepts(impl->port)) {
    int status = 0;
    // An exited child is reaped here and its pid cleared, so the Impl's destructor does not signal
    // it; its error log says why it ended.
    if (::waitpid(impl->pid, &status, WNOHANG) == impl->pid) {
      impl->pid = -1;
      return std::unexpected("nginx ended at start: " + impl->log());
    }
    if (std::chrono::steady_clock::now() > deadline) return std::unexpected("nginx did not start: " + impl->log());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Nginx(std::move(impl));
}

Nginx::Nginx(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Nginx::Nginx(Nginx&&) noexcept = default;
Nginx& Nginx::operator=(Nginx&&) noexcept = default;
Nginx::~Nginx() = default;

std::uint16_t Nginx::port() const { return impl_->port; }

std::string Nginx::url(std::string_view path) const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port) + std::string(path);
}

void Nginx::stop() {
  // A moved-from Nginx has no Impl, so calling stop on it does nothing.
  if (impl_) impl_->stop();
}

}  // namespace http_testing

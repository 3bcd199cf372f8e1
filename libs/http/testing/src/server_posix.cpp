// The Linux test server: cpp-httplib, plain or with TLS.
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "http_testing/certificates.h"
#include "server_impl.h"

namespace http_testing {
namespace {

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class HttplibListener final : public Listener {
 public:
  explicit HttplibListener(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {}
  ~HttplibListener() override { stop(); }

  std::expected<void, std::string> start(Router& router) {
    // Registers one GET route that matches any path, which leaves unmatched-path handling, the 404
    // included, to Router::serve.
    server_->Get(".*", [&router](const httplib::Request& in, httplib::Response& out) {
      Request request{.path = in.path, .target = in.target, .headers = {}};
      // Header names are lowercased, so tests can look them up as headers["accept"] whatever case
      // the client sent.
      for (const auto& [name, value] : in.headers) request.headers.emplace(lower(name), value);
      Reply reply = router.serve(request);
      out.status = reply.status;
      // set_content takes the content type separately. A Content-Type in the reply replaces this
      // default, and every other header is copied as given.
      std::string type = "application/octet-stream";
      for (const auto& [name, value] : reply.headers) {
        if (lower(name) == "content-type") {
          type = value;
        } else {
          out.set_header(name, value);
        }
      }
      out.set_content(std::move(reply.body), type);
    });
    // Binding first yields the chosen port before the server thread starts accepting.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return std::unexpected("the test server could not bind to 127.0.0.1");
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // stop() only ends a server that is already running.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
  }

  std::uint16_t port() const override { return static_cast<std::uint16_t>(port_); }

  // Returns at once when start never launched the thread, so the destructor after a failed bind
  // does nothing.
  void stop() override {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

// Chooses a TLS or a plain server. is_valid is checked before starting, so a certificate or key
// that fails to load comes back as an error string.
std::expected<std::unique_ptr<Listener>, std::string> listen(Router& router, const Certificates* tls) {
  std::unique_ptr<httplib::Server> server;
  if (tls) {
    server = std::make_unique<httplib::SSLServer>(tls->server_cert.c_str(), tls->server_key.c_str());
  } else {
    server = std::make_unique<httplib::Server>();
  }
  if (!server->is_valid()) return std::unexpected("the test server could not load its certificate");
  auto listener = std::make_unique<HttplibListener>(std::move(server));
  if (auto started = listener->start(router); !started) return std::unexpected(started.error());
  return listener;
}

}  // namespace http_testing

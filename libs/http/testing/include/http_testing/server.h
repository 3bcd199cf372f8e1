#pragma once
// An HTTP test server in the test's own process, on 127.0.0.1 at a port the system picks, with
// handlers the test sets per path and a log of the requests it served.
//
//   auto server = http_testing::Server::start();                 // plain HTTP, every platform
//   ASSERT_TRUE(server) << server.error();
//   server->handle("/manifest.json", [](const http_testing::Request&) {
//     return http_testing::Reply(200, R"({"channel":"base"})");
//   });
//   server->handle("/old", http_testing::redirect(301, "/manifest.json"));
//   auto response = http::get(server->url("/old"));
//   EXPECT_EQ(server->requests("/manifest.json"), 1);
//
// HTTPS (Linux only): `Server::start_tls(certificates)` with certificates from
// `make_certificates` (certificates.h); give the client `certificates.ca_pem` as
// `http::Options::extra_ca_pem`. A path without a handler answers 404. Handlers may be set or
// replaced at any time and run on the server's threads. `stop()` (also the destructor) waits
// for the server to end; it is safe to call twice.
//
// On Linux this is cpp-httplib; on Windows (tests under Wine) a small server of our own that
// serves one connection at a time and closes it after each answer.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http_testing {

struct Certificates;

struct Request {
  std::string path = {};    // percent-decoded, without the query
  std::string target = {};  // as sent on the request line
  std::map<std::string, std::string> headers = {};  // names in lower case
};

struct Reply {
  Reply(int status = 200, std::string body = {}, std::vector<std::pair<std::string, std::string>> headers = {})
      : status(status), body(std::move(body)), headers(std::move(headers)) {}

  int status;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

using Handler = std::function<Reply(const Request&)>;

// A handler answering `status` with a Location header.
[[nodiscard]] Handler redirect(int status, std::string location);

class Server {
 public:
  [[nodiscard]] static std::expected<Server, std::string> start();
  [[nodiscard]] static std::expected<Server, std::string> start_tls(const Certificates& certificates);

  Server(Server&&) noexcept;
  Server& operator=(Server&&) noexcept;
  ~Server();

  void handle(std::string path, Handler handler);
  // "{scheme}://127.0.0.1:{port}{path}"
  [[nodiscard]] std::string url(std::string_view path = "/") const;
  [[nodiscard]] std::uint16_t port() const;
  // Requests served for `path` so far, and the last of them.
  [[nodiscard]] int requests(std::string_view path) const;
  [[nodiscard]] Request last_request() const;
  void stop();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace http_testing

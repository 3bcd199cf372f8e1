#pragma once
// The part of the test server shared by both platforms: handlers and the request log. The
// platform file (server_posix.cpp, server_win.cpp) listens and calls `Router::serve`.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "http_testing/server.h"

namespace http_testing {

class Router {
 public:
  void handle(std::string path, Handler handler);
  Reply serve(const Request& request);
  [[nodiscard]] int requests(std::string_view path) const;
  [[nodiscard]] Request last_request() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, int, std::less<>> counts_;
  Request last_;
};

class Listener {
 public:
  virtual ~Listener() = default;
  [[nodiscard]] virtual std::uint16_t port() const = 0;
  virtual void stop() = 0;
};

// Listens on 127.0.0.1 and serves through `router`, which outlives the listener.
[[nodiscard]] std::expected<std::unique_ptr<Listener>, std::string> listen(Router& router,
                                                                         const Certificates* tls);

struct Server::Impl {
  Router router;  // before the listener, which calls it until it stops
  std::unique_ptr<Listener> listener;
  bool tls = false;
};

}  // namespace http_testing

/*
 * Puts a Router behind a platform listener. Router keeps the path handlers, per-path request
 * counts and the last request under one mutex, and Server forwards its handle, requests and
 * last_request calls to it. start and start_tls create the Impl first, so the listener can be
 * handed a reference to its router. stop ends only the listener.
 */
#include "http_testing/server.h"

#include "server_impl.h"

namespace http_testing {

void Router::handle(std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[std::move(path)] = std::move(handler);
}

Reply Router::serve(const Request& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Counts every path served, including one with no handler that gets the 404.
    ++counts_[request.path];
    last_ = request;
    // The handler is copied out so it runs after the lock is released; a handler can then call
    // requests or last_request without deadlocking.
    if (auto found = handlers_.find(request.path); found != handlers_.end()) handler = found->second;
  }
  if (!handler) return Reply(404, "not found");
  return handler(request);
}

int Router::requests(std::string_view path) const {
  std::lock_guard lock(mutex_);
  auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

Request Router::last_request() const {
  std::lock_guard lock(mutex_);
  return last_;
}

Handler redirect(int status, std::string location) {
  return [status, location = std::move(location)](const Request&) {
    // Sends an empty body with only a Location header, passed on as given, whether relative or
    // absolute.
    return Reply(status, {}, {{"Location", location}});
  };
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::Server(Server&&) noexcept = default;
Server& Server::operator=(Server&& other) noexcept {
  if (this != &other) {
    stop();
    impl_ = std::move(other.impl_);
  }
  return *this;
}
Server::~Server() { stop(); }

std::expected<Server, std::string> Server::start() {
  auto impl = std::make_unique<Impl>();
  auto listener = listen(impl->router, nullptr);
  if (!listener) return std::unexpected(listener.error());
  impl->listener = std::move(*listener);
  return Server(std::move(impl));
}

std::expected<Server, std::string> Server::start_tls(const Certificates& certificates) {
  auto impl = std::make_unique<Impl>();
  auto listener = listen(impl->router, &certificates);
  if (!listener) return std::unexpected(listener.error());
  impl->listener = std::move(*listener);
  impl->tls = true;
  return Server(std::move(impl));
}

void Server::handle(std::string path, Handler handler) { impl_->router.handle(std::move(path), std::move(handler)); }

std::string Server::url(std::string_view path) const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port()) + std::string(path);
}

std::uint16_t Server::port() const { return impl_->listener->port(); }
int Server::requests(std::string_view path) const { return impl_->router.requests(path); }
Request Server::last_request() const { return impl_->router.last_request(); }

void Server::stop() {
  if (impl_ && impl_->listener) impl_->listener->stop();
}

}  // namespace http_testing

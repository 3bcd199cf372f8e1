/*
 * Runs a single-thread loopback server that passes each raw request head to the caller's handler
 * and writes back exactly the bytes and behaviour its RawReply asks for. start binds the listener
 * and launches the thread in Impl::run, which serves one connection at a time and counts it once
 * serve returns. Every wait polls for 50 ms, so the shared stopping flag is seen soon. stop sets
 * that flag and joins the thread, and both the destructor and move assignment call it.
 */
#include "http_testing/raw_server.h"

#include <atomic>
#include <thread>

#include "socket.h"

namespace http_testing {

struct RawServer::Impl {
  detail::Socket listener;
  std::uint16_t port = 0;
  RawHandler handler;
  std::atomic<bool> stopping = false;
  std::atomic<int> connections = 0;
  std::thread thread;

  void run() {
    while (!stopping) {
      // Polls with a timeout instead of blocking in accept, so a stop request is noticed within
      // about 50 ms.
      if (!detail::wait_readable(listener, 50)) continue;
      auto connection = detail::accept_connection(listener);
      if (!connection.valid()) continue;
      serve(connection);
      ++connections;
    }
  }

  void serve(const detail::Socket& connection) {
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head, capped at 64 KiB. A peer that closes or
    // errors first gets no reply at all.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024 && !stopping) {
      if (!detail::wait_readable(connection, 50)) continue;
      long n = detail::receive(connection, buffer);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    auto reply = handler(head.substr(0, head.find("\r\n\r\n")));
    bool sent = detail::send_all(connection, reply.bytes);
    if (sent && reply.after_bytes) reply.after_bytes();
    for (std::size_t i = 0; sent && i < reply.trickle.size() && !stopping; ++i) {
      // The pause doubles as a watch on the peer: a readable socket here means it has gone.
      if (detail::wait_readable(connection, static_cast<int>(reply.trickle_every.count()))) return;
      sent = detail::send_all(connection, reply.trickle.substr(i, 1));
    }
    // This only sets the linger option; the RST goes out when the connection socket is destroyed
    // after serve returns to run.
    if (reply.reset) detail::reset_on_close(connection);
    if (!sent || !reply.hold_open) return;
    while (!stopping) {
      if (detail::wait_readable(connection, 50) && detail::receive(connection, buffer) <= 0) return;
    }
  }
};

RawServer::RawServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RawServer::RawServer(RawServer&&) noexcept = default;
RawServer& RawServer::operator=(RawServer&& other) noexcept {
  if (this != &other) {
    stop();
    impl_ = std::move(other.impl_);
  }
  return *this;
}
RawServer::~RawServer() { stop(); }

std::expected<RawServer, std::string> RawServer::start(RawHandler handler) {
  auto listener = detail::listen_loopback();
  if (!listener) return std::unexpected(listener.error());
  auto impl = std::make_unique<Impl>();
  impl->port = detail::local_port(*listener);
  impl->listener = std::move(*listener);
  impl->handler = std::move(handler);
  impl->thread = std::thread([raw = impl.get()] { raw->run(); });
  return RawServer(std::move(impl));
}

std::uint16_t RawServer::port() const { return impl_->port; }

std::string RawServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

int RawServer::connections() const { return impl_->connections; }

void RawServer::stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->stopping = true;
  impl_->thread.join();
}

}  // namespace http_testing

/*
 * Opens a loopback listener with a backlog of zero and fills its queue with one connection of its
 * own that is never accepted. This leaves a port that holds that connection and never answers.
 * Both sockets live in Impl and close when the SilentPort is destroyed.
 */
#include "http_testing/silent_port.h"

#include "socket.h"

namespace http_testing {

struct SilentPort::Impl {
  detail::Socket listener;
  detail::Socket queued;  // the one connection the queue holds
  std::uint16_t port = 0;
};

std::expected<SilentPort, std::string> SilentPort::open() {
  auto listener = detail::listen_loopback(0);
  if (!listener) return std::unexpected(listener.error());
  auto impl = std::make_unique<Impl>();
  impl->port = detail::local_port(*listener);
  impl->listener = std::move(*listener);
  impl->queued = detail::connect_loopback(impl->port);
  if (!impl->queued.valid()) return std::unexpected("could not fill the queue of port " + std::to_string(impl->port));
  return SilentPort(std::move(impl));
}

SilentPort::SilentPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SilentPort::SilentPort(SilentPort&&) noexcept = default;
SilentPort& SilentPort::operator=(SilentPort&&) noexcept = default;
SilentPort::~SilentPort() = default;

std::uint16_t SilentPort::port() const { return impl_->port; }

}  // namespace http_testing

#pragma once
// A port on 127.0.0.1 where a new connection waits and never completes: its listener's queue is
// full and nobody accepts from it, so the system drops every further attempt (Linux, and Wine on
// it). For a peer that is there but does not answer, such as a realm's game port behind a dead link.
//
//   auto silent = http_testing::SilentPort::open();
//   ASSERT_TRUE(silent) << silent.error();
//   connect to 127.0.0.1:silent->port()   // waits until the caller's own time-out

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace http_testing {

class SilentPort {
 public:
  [[nodiscard]] static std::expected<SilentPort, std::string> open();

  SilentPort(SilentPort&&) noexcept;
  SilentPort& operator=(SilentPort&&) noexcept;
  ~SilentPort();

  [[nodiscard]] std::uint16_t port() const;

  struct Impl;

 private:
  explicit SilentPort(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace http_testing

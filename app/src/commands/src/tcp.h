#pragma once
// The socket step of the realm ping, one file per platform.

#include <chrono>

#include "launcher_core/socket_address.h"

namespace app {

// Connects a TCP socket to `address` within `limit`, then closes it; true when it connected.
[[nodiscard]] bool connect_then_close(const launcher_core::SocketAddress& address, std::chrono::milliseconds limit);

}  // namespace app

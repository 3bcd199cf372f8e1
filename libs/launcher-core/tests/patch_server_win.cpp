/*
 * Starts the server over plain HTTP with default client options; no certificate folder is made, so
 * `certificates` stays null.
 */
#include "patch_server.h"

namespace launcher_core::test {

std::expected<PatchServer, std::string> PatchServer::start() {
  auto server = http_testing::Server::start();
  if (!server) return std::unexpected(server.error());
  return PatchServer{nullptr, std::move(*server), http::Options{}};
}

}  // namespace launcher_core::test

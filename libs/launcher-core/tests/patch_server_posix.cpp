/*
 * Starts the install tests' server over TLS: certificates are made in a fresh temporary folder,
 * which the server keeps, and the client options carry their CA text so requests trust that
 * server.
 */
#include "http_testing/certificates.h"
#include "patch_server.h"

namespace launcher_core::test {

std::expected<PatchServer, std::string> PatchServer::start() {
  auto dir = std::make_unique<test_support::TempDir>();
  auto certificates = http_testing::make_certificates(dir->path());
  if (!certificates) return std::unexpected(certificates.error());
  auto server = http_testing::Server::start_tls(*certificates);
  if (!server) return std::unexpected(server.error());
  return PatchServer{std::move(dir), std::move(*server), http::Options{.extra_ca_pem = certificates->ca_pem}};
}

}  // namespace launcher_core::test

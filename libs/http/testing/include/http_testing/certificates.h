#pragma once
// A test certificate authority and a server certificate for 127.0.0.1 and localhost, made by the
// `openssl` command into a folder of the test's (Linux only).
//
//   test_support::TempDir dir;
//   auto certificates = http_testing::make_certificates(dir.path());
//   ASSERT_TRUE(certificates) << certificates.error();
//   auto server = http_testing::Server::start_tls(*certificates);
//   http::Options options{.extra_ca_pem = certificates->ca_pem};

#include <expected>
#include <filesystem>
#include <string>

namespace http_testing {

struct Certificates {
  std::filesystem::path ca_cert;      // PEM
  std::filesystem::path server_cert;  // PEM, signed by the CA, for IP 127.0.0.1 and DNS localhost
  std::filesystem::path server_key;   // PEM
  std::string ca_pem;                 // the CA certificate's text
};

[[nodiscard]] std::expected<Certificates, std::string> make_certificates(const std::filesystem::path& dir);

}  // namespace http_testing

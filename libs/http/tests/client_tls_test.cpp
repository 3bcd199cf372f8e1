// HTTPS against the test authority, and the real-server road through nginx (Linux).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "http/http.h"
#include "http_testing/certificates.h"
#include "http_testing/nginx.h"
#include "http_testing/server.h"
#include "test_support/temp_dir.h"

namespace {

// Builds one certificate set per suite inside a temporary directory and shares it through the
// static pointers. An ASSERT failure in SetUpTestSuite only returns from that function, leaving
// certificates_ null; SetUp then fails each test with "no test certificates" instead of
// dereferencing null. Teardown deletes the certificates before the directory that holds their
// files.
class TlsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test_support::TempDir;
    auto made = http_testing::make_certificates(dir_->path());
    ASSERT_TRUE(made) << made.error();
    certificates_ = new http_testing::Certificates(*made);
  }
  static void TearDownTestSuite() {
    delete certificates_;
    delete dir_;
  }
  void SetUp() override { ASSERT_NE(certificates_, nullptr) << "no test certificates"; }
  // Adds the test authority's PEM as an extra root, so servers signed by it are trusted for this
  // request only.
  http::Options trusting() const { return {.extra_ca_pem = certificates_->ca_pem}; }

  static inline test_support::TempDir* dir_ = nullptr;
  static inline http_testing::Certificates* certificates_ = nullptr;
};

TEST_F(TlsTest, ServerSignedByTheAddedAuthority) {
  auto server = http_testing::Server::start_tls(*certificates_);
  ASSERT_TRUE(server) << server.error();
  server->handle("/m.json", [](const http_testing::Request&) { return http_testing::Reply(200, "{}"); });

  auto response = http::get(server->url("/m.json"), trusting());
  ASSERT_TRUE(response) << http::to_string(response.error());
  EXPECT_EQ(http::read_to_string(*response).value(), "{}");

  // The built-in roots alone do not know the test authority.
  auto untrusted = http::get(server->url("/m.json"));
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, http::ErrorKind::ConnectionFailed);
  EXPECT_TRUE(http::to_string(untrusted.error()).starts_with(server->url("/m.json") + ": Connection Failed: "))
      << http::to_string(untrusted.error());
  EXPECT_EQ(server->requests("/m.json"), 1);
}

// The 301 from /old is followed, so both paths report /manifest.json as the response URL and
// return its body. A 404 comes back as an error rather than a response, and its text is the URL
// followed by "status code 404".
TEST_F(TlsTest, NginxServesRedirectsAndMissingFiles) {
  test_support::TempDir root;
  const std::string manifest = R"({"channel":"base","files":[]})";
  std::ofstream(root.path() / "manifest.json") << manifest;
  auto nginx = http_testing::Nginx::start(
      {.root = root.path(), .tls = certificates_, .locations = "location = /old { return 301 /manifest.json; }"});
  ASSERT_TRUE(nginx) << nginx.error();

  for (auto path : {"/manifest.json", "/old"}) {
    auto response = http::get(nginx->url(path), trusting());
    ASSERT_TRUE(response) << path << ": " << http::to_string(response.error());
    EXPECT_EQ(response->url(), nginx->url("/manifest.json"));
    EXPECT_EQ(http::read_to_string(*response).value(), manifest);
  }
  auto missing = http::get(nginx->url("/nothing.json"), trusting());
  ASSERT_FALSE(missing);
  EXPECT_EQ(http::to_string(missing.error()), nginx->url("/nothing.json") + ": status code 404");
}

TEST(ProxySettings, EnvironmentIsIgnored) {
  auto server = http_testing::Server::start();
  ASSERT_TRUE(server);
  server->handle("/", [](const http_testing::Request&) { return http_testing::Reply(200, "direct"); });
  // The variables point every proxy setting at a loopback address; the body "direct" shows the
  // request still went straight to the test server. They are unset before any ASSERT can return,
  // so later tests do not inherit them.
  for (auto name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::setenv(name, "http://127.0.0.1:9/", 1);
  auto response = http::get(server->url("/"));
  for (auto name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  ASSERT_TRUE(response) << http::to_string(response.error());
  EXPECT_EQ(http::read_to_string(*response).value(), "direct");
}

}  // namespace

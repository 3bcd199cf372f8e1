// HTTPS on Windows against a native nginx on loopback that ctest starts (testing/scripts/
// tls_server.sh, its folder in VEXMOOR_TLS_SERVER): the server's chain is checked by our code
// against the built-in roots and the test authority, and for the host name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "http/http.h"

namespace {

std::string read_file(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

class TlsWinTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("VEXMOOR_TLS_SERVER");
    if (!dir) GTEST_SKIP() << "VEXMOOR_TLS_SERVER is not set (ctest starts the server)";
    // Wine maps the Unix root to drive Z:.
    dir_ = std::string("Z:") + dir;
    ca_pem_ = read_file(dir_ + "/ca.pem");
    ASSERT_FALSE(ca_pem_.empty()) << "no test authority in " << dir_;
  }
  std::string url(const char* port_file, const char* host = "127.0.0.1") {
    std::string port = read_file(dir_ + "/" + port_file);
    while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
    return "https://" + std::string(host) + ":" + port + "/m.json";
  }

  std::string dir_;
  std::string ca_pem_;
};

TEST_F(TlsWinTest, TrustsTheTestAuthorityOnlyWhenGivenAndForTheRightName) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto trusted = http::get(url("port", host), {.extra_ca_pem = ca_pem_});
    ASSERT_TRUE(trusted) << http::to_string(trusted.error());
    EXPECT_EQ(http::read_to_string(*trusted).value(), "{}");
  }

  struct Case {
    const char* port_file;
    bool with_ca;
    const char* reason;
  };
  for (const auto& c : {Case{"port", false, "UnknownIssuer"}, Case{"wrong_port", true, "NotValidForName"}}) {
    auto refused = http::get(url(c.port_file), {.extra_ca_pem = c.with_ca ? ca_pem_ : std::string()});
    ASSERT_FALSE(refused) << c.port_file;
    EXPECT_EQ(refused.error().kind, http::ErrorKind::ConnectionFailed);
    EXPECT_EQ(http::to_string(refused.error()),
              url(c.port_file) + ": Connection Failed: tls connection init failed: invalid peer certificate: " + c.reason);
  }
}

}  // namespace

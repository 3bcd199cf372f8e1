/*
 * Drives the realm commands through the test harness against a local HTTP server, with the config
 * address set per test in an environment variable. get_realm_config is checked for fetching again
 * on each call, for output order and for its error text. ping_realm is checked to reply whole
 * milliseconds for a listening port and null for every kind of unreachable target.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "http_testing/server.h"
#include "realm_commands.h"
#include "support/harness.h"
#include "test_support/scoped_env.h"

namespace app {
namespace {

using testing::error;
using testing::ok;
using test_support::ScopedEnv;

// Each test gets its own started server, held in an optional so a test can reset it and leave its
// port closed.
class RealmCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = http_testing::Server::start();
    ASSERT_TRUE(started) << started.error();
    server.emplace(std::move(*started));
  }
  std::optional<http_testing::Server> server;
  testing::Harness harness;
};

TEST_F(RealmCommandsTest, GetRealmConfigFetchesTheAddressOfTheEnvironmentEachTime) {
  server->handle("/launcher-config.json", [](const http_testing::Request&) {
    return http_testing::Reply(200, R"({"realm_port":6112,"realm_ip":"10.0.0.5","manifests":{"hd":"h","base":"b"},)"
                                       R"("launcher_version":"0.3.0"})");
  });
  ScopedEnv url("VEXMOOR_REALM_CONFIG_URL", server->url("/launcher-config.json"));
  // Manifests come back sorted by key, so hd, base becomes base, hd, and fields follow the struct
  // order. An absent launcher_download_url is written as null, and a payload with unknown members
  // is accepted.
  const auto expected = ok(R"({"realm_ip":"10.0.0.5","realm_port":6112,"manifests":{"base":"b","hd":"h"},)"
                           R"("launcher_version":"0.3.0","launcher_download_url":null})");
  EXPECT_EQ(harness.call_json("get_realm_config", R"({"ignored":1})"), expected);
  EXPECT_EQ(harness.call_json("get_realm_config"), expected);
  // Two calls mean two requests, so nothing is cached between calls.
  EXPECT_EQ(server->requests("/launcher-config.json"), 2);
}

TEST_F(RealmCommandsTest, GetRealmConfigFailuresArePatchErrors) {
  std::string missing = server->url("/missing.json");
  {
    ScopedEnv url("VEXMOOR_REALM_CONFIG_URL", missing);
    // A 404 names the address twice: once in the fetch prefix and once in the HTTP client's own
    // message.
    EXPECT_EQ(harness.call_json("get_realm_config"),
              error("patch error: http error fetching " + missing + ": " + missing + ": status code 404"));
  }
  server->handle("/bad.json", [](const http_testing::Request&) { return http_testing::Reply(200, "{}"); });
  {
    ScopedEnv url("VEXMOOR_REALM_CONFIG_URL", server->url("/bad.json"));
    EXPECT_EQ(harness.call_json("get_realm_config"),
              error("patch error: manifest json error: missing field `realm_ip` at line 1 column 2"));
  }
  {
    // An empty value is an address like any other: nothing falls back to the built-in one.
    ScopedEnv url("VEXMOOR_REALM_CONFIG_URL", "");
    EXPECT_THAT(testing::failure_text(harness.call_json("get_realm_config")),
                ::testing::StartsWith("patch error: http error fetching : "));
  }
}

// With the variable cleared, realm_config_url falls back to a built-in HTTPS address ending in
// /launcher-config.json.
TEST(RealmConfigUrl, BuiltInAddressWhenUnset) {
  ScopedEnv url("VEXMOOR_REALM_CONFIG_URL", std::nullopt);
  EXPECT_THAT(realm_config_url(), ::testing::StartsWith("https://"));
  EXPECT_THAT(realm_config_url(), ::testing::EndsWith("/launcher-config.json"));
}

TEST_F(RealmCommandsTest, PingRepliesMillisecondsOrNull) {
  const std::string port = std::to_string(server->port());
  auto reply = harness.call_json("ping_realm", R"({"realmIp":"127.0.0.1","realmPort":)" + port + "}");
  ASSERT_TRUE(reply && reply->ok);
  // A listening port yields a bare, non-empty run of digits.
  EXPECT_TRUE(!reply->json.empty() && std::ranges::all_of(reply->json, [](char c) { return c >= '0' && c <= '9'; }))
      << reply->json;
  // A NUL byte ends nothing: the text is no address, even when a listening one stands before it.
  for (std::string ip : {R"(127.0.0.1\u0000junk)", R"(127.0.0.1\u0000)"}) {
    EXPECT_EQ(harness.call_json("ping_realm", R"({"realmIp":")" + ip + R"(","realmPort":)" + port + "}"), ok("null"))
        << ip;
  }

  // The port is read before reset, which stops the server so nothing listens there any more.
  std::uint16_t closed = server->port();
  server.reset();
  EXPECT_EQ(harness.call_json("ping_realm", R"({"realmIp":"127.0.0.1","realmPort":)" + std::to_string(closed) + "}"),
            ok("null"));
  // Port 0, port 1, an unresolvable host and an unclosed IPv6 bracket all reply null rather than
  // failing the call.
  EXPECT_EQ(harness.call_json("ping_realm", R"({"realmIp":"127.0.0.1","realmPort":0})"), ok("null"));
  EXPECT_EQ(harness.call_json("ping_realm", R"({"realmIp":"127.0.0.1","realmPort":1})"), ok("null"));
  EXPECT_EQ(harness.call_json("ping_realm", R"({"realmIp":"no-such-host.invalid","realmPort":6112})"), ok("null"));
  EXPECT_EQ(harness.call_json("ping_realm", R"({"realmIp":"[::1","realmPort":6112})"), ok("null"));
}

}  // namespace
}  // namespace app

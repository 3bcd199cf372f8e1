/*
 * Runs fetch_manifest and fetch_json against an in-process test server whose handlers are
 * registered once per test in SetUp. Each path stands for one outcome: a good body, redirects,
 * size limits, bodies that are not JSON, server errors and redirect loops. The tests compare the
 * rendered errors to show which stage reports each failure. A separate raw-socket server sends
 * replies that break the HTTP protocol itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "http_testing/raw_server.h"
#include "patcher/fetch.h"
#include "support.h"

namespace patcher {
namespace {

// Version 1 with the string form of hash_algo and no files, so it is the smallest record
// read_manifest accepts.
const std::string manifest_text =
    R"({"manifest_version":1,"channel":"core","generated_at":"g","hash_algo":"sha256","base_url":"u","files":[]})";

// The body padded with spaces after the record to exactly `size` bytes.
std::string padded(std::size_t size) { return manifest_text + std::string(size - manifest_text.size(), ' '); }

// A record with one required field, `name`, which manifest_text lacks. Parsing that text as a
// Probe fails, which shows how errors from records other than Manifest are reported.
struct Probe {
  std::string name;
  static constexpr auto json_record() { return json::record("Probe", json::required("name", &Probe::name)); }
};

class FetchJson : public ::testing::Test {
 protected:
  testing::TempDir certificates;
  // Empty until SetUp has started the server; every test then reaches the server and client
  // options through it.
  std::optional<testing::TestServer> test;

  void SetUp() override {
    auto started = testing::start_server(certificates.path());
    ASSERT_TRUE(started) << started.error();
    test.emplace(std::move(*started));
    auto& server = test->server;
    // Registers a 200 reply with fixed content. The content is captured by value, so each handler
    // keeps its own copy after SetUp returns.
    auto body = [&server](std::string path, std::string content) {
      server.handle(path, [content](const http_testing::Request&) { return http_testing::Reply(200, content); });
    };
    body("/ok", manifest_text);
    // Exactly http::max_text_size bytes must still be read; /over is one byte more and must fail
    // while the body is read.
    body("/exact", padded(http::max_text_size));
    body("/over", padded(http::max_text_size + 1));
    body("/empty", "");
    body("/html", "<!DOCTYPE html><html></html>");
    // A UTF-8 byte order mark before the JSON, which the reader does not skip.
    body("/bom", "\xEF\xBB\xBF" + manifest_text);
    // A stray 0xFF byte inside the channel string. The test expects it to be replaced, not
    // refused.
    body("/invalid-utf8", R"({"manifest_version":1,"channel":"co)" "\xFF" R"(re","generated_at":"g",)"
                          R"("hash_algo":"sha256","base_url":"u","files":[]})");
    body("/twice", manifest_text + "\n{}");
    server.handle("/boom", [](const http_testing::Request&) { return http_testing::Reply(500, "oops"); });
    // /moved takes two hops (301 then 308) before it reaches /ok.
    server.handle("/moved", http_testing::redirect(301, "/moved-again"));
    server.handle("/moved-again", http_testing::redirect(308, "/ok"));
    // A redirect whose target answers 500, so the error names the final URL and the one it was
    // redirected from.
    server.handle("/to-500", http_testing::redirect(301, "/boom"));
    // A chain /loop0 → /loop1 … → /loop5 of five 302s, which the client must stop at its limit of
    // 5 redirects.
    for (int i = 0; i < 5; ++i)
      server.handle("/loop" + std::to_string(i), http_testing::redirect(302, "/loop" + std::to_string(i + 1)));
  }
  std::string url(std::string_view path) const { return test->server.url(path); }
  std::expected<Manifest, PatchError> fetch(std::string_view url) { return fetch_manifest(url, test->options); }
};

TEST_F(FetchJson, ReadsTheRecordOfAFinalAnswer) {
  for (std::string path : {"/ok", "/moved", "/exact"}) {
    auto manifest = fetch(url(path));
    ASSERT_TRUE(manifest) << path << ": " << to_string(manifest.error());
    EXPECT_EQ(manifest->channel, "core");
  }
  auto lossy = fetch(url("/invalid-utf8"));
  ASSERT_TRUE(lossy) << to_string(lossy.error());
  // The invalid byte comes back as the three-byte UTF-8 replacement character between "co" and
  // "re".
  EXPECT_EQ(lossy->channel, "co\xEF\xBF\xBDre");
}

TEST_F(FetchJson, ClassifiesFailuresByStage) {
  // `u` ends in "/", so each case adds a path without a leading slash.
  const std::string u = url("/");
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {u + "missing", "http error fetching " + u + "missing: " + u + "missing: status code 404"},
      {u + "to-500", "http error fetching " + u + "to-500: " + u + "boom: status code 500 (redirected from " + u + "to-500)"},
      {u + "over", "io error at " + u + "over: response too big for into_string"},
      {u + "empty", "manifest json error: EOF while parsing a value at line 1 column 0"},
      {u + "html", "manifest json error: expected value at line 1 column 1"},
      {u + "bom", "manifest json error: expected value at line 1 column 1"},
      {u + "twice", "manifest json error: trailing characters at line 2 column 1"},
  };
  for (const Case& c : cases) {
    auto manifest = fetch(c.url);
    ASSERT_FALSE(manifest) << c.url;
    EXPECT_EQ(to_string(manifest.error()), c.error);
  }
}

TEST_F(FetchJson, KeepsTheCallersAddressText) {
  std::string shouted = url("/missing");
  // Only the scheme is changed. The Http error must keep the caller's text, while the transport's
  // part of the message shows its own form of the address.
  shouted.replace(0, 4, "HTTP");  // http:// or https://, in capitals
  auto manifest = fetch(shouted);
  ASSERT_FALSE(manifest);
  auto* http_error = std::get_if<PatchError::Http>(&manifest.error().value);
  ASSERT_NE(http_error, nullptr);
  EXPECT_EQ(http_error->url, shouted);
  EXPECT_EQ(to_string(manifest.error()), "http error fetching " + shouted + ": " + url("/missing") + ": status code 404");
}

TEST_F(FetchJson, EveryRecordReportsAsManifestJson) {
  auto probe = fetch_json<Probe>(url("/ok"), test->options);
  ASSERT_FALSE(probe);
  EXPECT_TRUE(to_string(probe.error()).starts_with("manifest json error: missing field `name` at line 1 column"));
  auto wrong = fetch_json<Probe>(url("/html"), test->options);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(to_string(wrong.error()), "manifest json error: expected value at line 1 column 1");
}

TEST_F(FetchJson, TransportFailuresAreHttpErrors) {
  struct Case {
    std::string url;
    std::string contains;
  };
  const Case cases[] = {
      {url("/loop0"), "Too Many Redirects: reached max redirects (5)"},
      {"http://name-that-does-not-resolve.invalid/m.json", "Dns Failed"},
      {"http://127.0.0.1:1/m.json", "Connection Failed"},
  };
  for (const Case& c : cases) {
    auto manifest = fetch(c.url);
    ASSERT_FALSE(manifest) << c.url;
    ASSERT_TRUE(std::holds_alternative<PatchError::Http>(manifest.error().value)) << to_string(manifest.error());
    EXPECT_TRUE(to_string(manifest.error()).starts_with("http error fetching " + c.url + ": "));
    EXPECT_NE(to_string(manifest.error()).find(c.contains), std::string::npos) << to_string(manifest.error());
  }
}

TEST(FetchJsonRaw, MalformedAnswers) {
  struct Case {
    std::string reply;
    std::string contains;
    bool io;  // the body failed, not the request
  };
  const Case cases[] = {
      {"HTTX/1.1 200 OK\r\n\r\n", "Bad Status", false},
      {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", "Bad Header", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"channel\":", "", true},
  };
  for (const Case& c : cases) {
    // Each case gets its own server that sends `reply` byte for byte. The lambda holds `c` by
    // reference, which is fine because the server ends with the loop pass.
    auto server = http_testing::RawServer::start([&c](std::string_view) { return http_testing::RawReply{c.reply}; });
    ASSERT_TRUE(server) << server.error();
    // Called with no options: the raw server is plain HTTP and needs no extra trust.
    auto manifest = fetch_manifest(server->url("/m.json"));
    ASSERT_FALSE(manifest) << c.reply;
    auto text = to_string(manifest.error());
    if (c.io) {
      EXPECT_TRUE(std::holds_alternative<PatchError::Io>(manifest.error().value)) << text;
      EXPECT_TRUE(text.starts_with("io error at " + server->url("/m.json") + ": ")) << text;
    } else {
      EXPECT_TRUE(std::holds_alternative<PatchError::Http>(manifest.error().value)) << text;
      EXPECT_NE(text.find(c.contains), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace patcher

// The client against servers on loopback, over plain HTTP: the cases every platform's transport
// must handle alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/http.h"
#include "http_testing/raw_server.h"
#include "http_testing/server.h"

namespace {

using http_testing::Reply;
using http_testing::Request;

Reply ok(std::string body) { return Reply(200, std::move(body)); }

// Gives each test a fresh plain-HTTP Server on a system-chosen loopback port. It is held in an
// optional because a Server comes only from start, which can fail.
class ClientTest : public testing::Test {
 protected:
  void SetUp() override {
    auto started = http_testing::Server::start();
    // A fatal assertion in SetUp makes gtest skip the test body when the server could not start.
    ASSERT_TRUE(started) << started.error();
    server_.emplace(std::move(*started));
  }

  // Fetches a page and reads its whole body as text. The request error and the read error are
  // folded into one string, so a test can compare either with a single EXPECT.
  std::expected<std::string, std::string> fetch(const std::string& path) {
    auto response = http::get(server_->url(path));
    if (!response) return std::unexpected(http::to_string(response.error()));
    auto text = http::read_to_string(*response);
    if (!text) return std::unexpected(base::to_string(text.error()));
    return *text;
  }

  std::optional<http_testing::Server> server_;
};

TEST_F(ClientTest, OkAnswerGivesStatusAddressAndBody) {
  server_->handle("/doc", [](const Request&) { return ok("hello"); });
  auto response = http::get(server_->url("/doc"));
  ASSERT_TRUE(response) << http::to_string(response.error());
  EXPECT_EQ(response->status(), 200);
  // Checks that without a redirect the reported address equals the one requested.
  EXPECT_EQ(response->url(), server_->url("/doc"));
  EXPECT_EQ(http::read_to_string(*response).value(), "hello");
}

TEST_F(ClientTest, RequestCarriesOurHeadersAndAnEncodedPath) {
  // The handler is keyed by the decoded path, but the target the server received must be
  // percent-encoded: the space becomes %20, and each of the two UTF-8 bytes of é becomes its own
  // %XX.
  server_->handle("/a b/é", [](const Request&) { return ok("x"); });
  ASSERT_TRUE(fetch("/a b/é"));
  auto request = server_->last_request();
  EXPECT_EQ(request.target, "/a%20b/%C3%A9");
  EXPECT_EQ(request.headers["accept"], "*/*");
  EXPECT_EQ(request.headers["user-agent"], "vexmoor-launcher/0.2.25");
}

TEST_F(ClientTest, StatusErrorsNameTheAddresses) {
  // url("") gives the scheme, host and port prefix that the expected messages are built from.
  const auto base = server_->url("");
  server_->handle("/to-500", http_testing::redirect(301, "/fails"));
  server_->handle("/fails", [](const Request&) { return Reply(500, "boom"); });
  server_->handle("/HiDDen", [](const Request&) { return Reply(403); });
  // Each case pairs a path with the exact error text. /to-500 goes through one redirect, so its
  // text names both the final address and the first.
  const std::pair<std::string, std::string> cases[] = {
      {"/missing", base + "/missing: status code 404"},
      {"/to-500", base + "/fails: status code 500 (redirected from " + base + "/to-500)"},
      {"/HiDDen", base + "/HiDDen: status code 403"},
  };
  for (const auto& [path, text] : cases) {
    auto response = http::get(server_->url(path));
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error().kind, http::ErrorKind::Status);
    EXPECT_EQ(http::to_string(response.error()), text);
  }
  // The caller's spelling of scheme and host is normalised in the text.
  auto upper = http::get("HTTP://127.0.0.1:" + std::to_string(server_->port()) + "/missing");
  EXPECT_EQ(http::to_string(upper.error()), base + "/missing: status code 404");
}

TEST_F(ClientTest, RedirectsAreFollowedUpToFour) {
  // Builds a chain from /r1 to /r5, each redirecting to the next, with 301 for odd i and 308 for
  // even i. /r6 answers "end".
  for (int i = 1; i <= 5; ++i) {
    server_->handle("/r" + std::to_string(i), http_testing::redirect(i % 2 ? 301 : 308, "/r" + std::to_string(i + 1)));
  }
  server_->handle("/r6", [](const Request&) { return ok("end"); });
  // "../r3" from /rel/start resolves to /r3, which then takes three more redirects to reach /r6,
  // four in all.
  server_->handle("/rel/start", http_testing::redirect(302, "../r3"));
  // Covers 303 with an absolute location and 307 with a path-relative one carrying a query, which
  // must reach /r6 with the query intact.
  server_->handle("/see", http_testing::redirect(303, server_->url("/r6")));
  server_->handle("/temp", http_testing::redirect(307, "r6?x=1"));

  EXPECT_EQ(fetch("/r2").value(), "end");  // four redirects
  EXPECT_EQ(fetch("/rel/start").value(), "end");
  EXPECT_EQ(fetch("/see").value(), "end");
  EXPECT_EQ(fetch("/temp").value(), "end");
  EXPECT_EQ(server_->last_request().target, "/r6?x=1");

  // From /r1 the fifth redirect, issued by /r5, exceeds the limit, so the error names /r5 as the
  // address reached.
  auto five = http::get(server_->url("/r1"));
  ASSERT_FALSE(five);
  EXPECT_EQ(five.error().kind, http::ErrorKind::TooManyRedirects);
  EXPECT_EQ(http::to_string(five.error()), server_->url("/r5") + ": Too Many Redirects: reached max redirects (5)");
  // /r6 was reached by the four successful fetches above and not by the failing one.
  EXPECT_EQ(server_->requests("/r6"), 4);
}

TEST_F(ClientTest, OtherThreeHundredsAreFinal) {
  // A 3xx without Location, and a 300 even with one, must be returned as responses and not
  // followed.
  server_->handle("/no-location", [](const Request&) { return Reply(302, "stay"); });
  server_->handle("/multiple", [](const Request&) {
    return Reply(300, "choices", {{"Location", "/elsewhere"}});
  });
  for (auto [path, status] : {std::pair{"/no-location", 302}, std::pair{"/multiple", 300}}) {
    auto response = http::get(server_->url(path));
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status(), status);
  }
  // No request reached /elsewhere, which shows the 300's Location was ignored.
  EXPECT_EQ(server_->requests("/elsewhere"), 0);
}

TEST_F(ClientTest, UnusableRedirectIsBadUrl) {
  server_->handle("/bad", http_testing::redirect(301, "http://"));
  server_->handle("/ftp", http_testing::redirect(301, "ftp://files.example/x"));
  auto bad = http::get(server_->url("/bad"));
  EXPECT_EQ(http::to_string(bad.error()), server_->url("/bad") + ": Bad URL: Bad redirection: http://");
  auto ftp = http::get(server_->url("/ftp"));
  EXPECT_EQ(http::to_string(ftp.error()), "ftp://files.example/x: Unknown Scheme: unknown scheme 'ftp'");
}

TEST_F(ClientTest, TextBodyLimitAndLossyUtf8) {
  server_->handle("/empty", [](const Request&) { return ok(""); });
  // Exactly max_text_size bytes must pass and one more must fail, which pins the limit as
  // inclusive.
  server_->handle("/limit", [](const Request&) { return ok(std::string(http::max_text_size, 'a')); });
  server_->handle("/over", [](const Request&) { return ok(std::string(http::max_text_size + 1, 'a')); });
  // Malformed UTF-8 must be replaced when read as text, not rejected.
  server_->handle("/latin1", [](const Request&) { return ok("caf\xE9 \xF0\x9F\x98 ok"); });

  EXPECT_EQ(fetch("/empty").value(), "");
  EXPECT_EQ(fetch("/limit").value().size(), http::max_text_size);
  EXPECT_EQ(fetch("/over").error(), "response too big for into_string");
  EXPECT_EQ(fetch("/latin1").value(), "caf\xEF\xBF\xBD \xEF\xBF\xBD ok");
}

TEST_F(ClientTest, StreamingReadsGiveTheBodyInPieces) {
  std::string body;
  // Joins numbers with commas to just over 3 MiB, so any lost, repeated or reordered piece shows
  // up in the final comparison.
  for (int i = 0; body.size() < 3 * 1024 * 1024 + 17; ++i) body += std::to_string(i) + ",";
  server_->handle("/big", [&body](const Request&) { return ok(body); });
  auto response = http::get(server_->url("/big"));
  ASSERT_TRUE(response);
  std::string got;
  // Reads of 1, 7, 65536 and 1000000 bytes may each return fewer bytes than asked, so got appends
  // only the n bytes returned.
  for (std::size_t size : {1u, 7u, 65536u, 1000000u}) {
    std::string buffer(size, '\0');
    auto n = response->read(buffer);
    ASSERT_TRUE(n);
    got.append(buffer, 0, *n);
  }
  std::string buffer(65536, '\0');
  while (true) {
    auto n = response->read(buffer);
    ASSERT_TRUE(n);
    // A read of 0 marks the end of the body, and a further read after it must still return 0.
    if (*n == 0) break;
    got.append(buffer, 0, *n);
  }
  EXPECT_EQ(got, body);
  EXPECT_EQ(response->read(buffer).value(), 0u);
}

TEST(ClientAddress, UnusableAddresses) {
  // The cases are: no scheme, a space in the host, and an unknown scheme in capitals. The error
  // text shows that scheme lowercased while the host keeps its case.
  const std::pair<const char*, const char*> cases[] = {
      {"manifest.json", "Bad URL: failed to parse URL: relative URL without a base"},
      {"http://ho st/", "Bad URL: failed to parse URL: invalid domain character"},
      {"FTP://Example.com/x", "ftp://Example.com/x: Unknown Scheme: unknown scheme 'ftp'"},
  };
  for (const auto& [url, text] : cases) {
    auto response = http::get(url);
    ASSERT_FALSE(response) << url;
    EXPECT_EQ(http::to_string(response.error()), text);
  }
}

TEST(ClientAddress, NameThatDoesNotResolve) {
  // The .invalid top-level domain is reserved and never resolves, so this fails at name lookup
  // without depending on the network.
  auto response = http::get("http://vexmoor-nowhere.invalid/manifest.json");
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, http::ErrorKind::DnsFailed);
  // Only the prefix is compared, because the rest carries the platform's resolver message.
  EXPECT_TRUE(http::to_string(response.error()).starts_with("http://vexmoor-nowhere.invalid/manifest.json: Dns Failed: "))
      << http::to_string(response.error());
}

TEST(ClientAddress, ClosedPort) {
  // Starts a server only to learn a free port. The server is destroyed at the end of the block, so
  // nothing listens on that port when the client connects.
  std::uint16_t port = 0;
  {
    auto server = http_testing::RawServer::start([](std::string_view) { return http_testing::RawReply{}; });
    ASSERT_TRUE(server);
    port = server->port();
  }
  auto url = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto response = http::get(url);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, http::ErrorKind::ConnectionFailed);
  EXPECT_TRUE(http::to_string(response.error()).starts_with(url + ": Connection Failed")) << http::to_string(response.error());
}

// Answers no real server gives.
struct MalformedCase {
  const char* name;
  const char* bytes;
  http::ErrorKind kind;
};

TEST(ClientMalformed, HeadErrors) {
  // Each answer is served raw. The client must classify it by kind and prefix the error text with
  // the requested address.
  const MalformedCase cases[] = {
      {"status code not a number", "HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n", http::ErrorKind::BadStatus},
      {"not HTTP at all", "garbage\r\n\r\n", http::ErrorKind::BadStatus},
      {"header without colon", "HTTP/1.1 200 OK\r\nbad header\r\nContent-Length: 0\r\n\r\n", http::ErrorKind::BadHeader},
  };
  for (const auto& c : cases) {
    auto server = http_testing::RawServer::start([&c](std::string_view) { return http_testing::RawReply{c.bytes}; });
    ASSERT_TRUE(server);
    auto response = http::get(server->url("/x"));
    ASSERT_FALSE(response) << c.name;
    EXPECT_EQ(response.error().kind, c.kind) << c.name << ": " << http::to_string(response.error());
    EXPECT_TRUE(http::to_string(response.error()).starts_with(server->url("/x") + ": ")) << c.name;
  }
}

TEST(ClientMalformed, StatusCodeThatIsNoNumberIsABadStatus) {
  auto server = http_testing::RawServer::start([](std::string_view) {
    return http_testing::RawReply{"HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n"};
  });
  ASSERT_TRUE(server);
  auto response = http::get(server->url("/x"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, http::ErrorKind::BadStatus);
  // cause holds the optional underlying message, and only a substring of it is checked.
  EXPECT_THAT(response.error().cause.value_or(""), testing::HasSubstr("status code"));
}

// Whatever the platform, a connection that ends before any byte of an answer, by a close or a
// reset, is a failure of the network.
TEST(ClientMalformed, ConnectionEndedBeforeTheAnswer) {
  // Closes plainly, then with reset_on_close so that the close sends RST; both must report
  // NetworkError.
  for (bool reset : {false, true}) {
    auto server = http_testing::RawServer::start([reset](std::string_view) {
      return http_testing::RawReply{.reset = reset};
    });
    ASSERT_TRUE(server);
    auto response = http::get(server->url("/x"));
    ASSERT_FALSE(response) << reset;
    EXPECT_EQ(response.error().kind, http::ErrorKind::NetworkError) << http::to_string(response.error());
    EXPECT_TRUE(http::to_string(response.error()).starts_with(server->url("/x") + ": Network Error")) << reset;
  }
}

// Each call has its own connection, closed with its answer, and the request head is the same on
// every platform.
TEST(ClientConnection, NoConnectionIsSharedAndTheHeadIsOurs) {
  std::vector<std::string> heads;
  // The handler runs on the server thread and records each request head without its blank line.
  auto server = http_testing::RawServer::start([&heads](std::string_view head) {
    heads.emplace_back(head);
    // Kept open: a client that wanted to reuse the connection would wait here in vain.
    return http_testing::RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true};
  });
  ASSERT_TRUE(server);
  // Bounds each call to two seconds of silence, so a client waiting on the held-open connection
  // fails instead of hanging.
  const http::Options options{.stall_timeout = std::chrono::seconds(2)};
  for (int i = 0; i < 5; ++i) {
    auto response = http::get(server->url("/x"), options);
    ASSERT_TRUE(response) << i << ": " << http::to_string(response.error());
    EXPECT_EQ(http::read_to_string(*response).value(), "ok");
  }
  // Stopping joins the server thread before heads and connections are read.
  server->stop();
  EXPECT_EQ(server->connections(), 5);
  ASSERT_EQ(heads.size(), 5u);
  // The last head must be exactly this request line and these headers, in this order, and nothing
  // else.
  EXPECT_EQ(heads.back(), "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                              "\r\nUser-Agent: vexmoor-launcher/0.2.25\r\nAccept: */*");
}

TEST(ClientMalformed, ConnectionClosedMidBody) {
  auto server = http_testing::RawServer::start([](std::string_view) {
    // Declares 10 bytes but sends 3 and closes, so get succeeds and the body read ends early.
    return http_testing::RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"};
  });
  ASSERT_TRUE(server);
  auto response = http::get(server->url("/x"));
  ASSERT_TRUE(response) << http::to_string(response.error());
  auto text = http::read_to_string(*response);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, base::ErrorKind::UnexpectedEof) << base::to_string(text.error());
}

TEST(ClientMalformed, ChunkedBodyWithoutItsLastChunk) {
  // One body lacks the zero-size last chunk, the other stops after 2 of 5 chunk bytes. Both must
  // end the read with UnexpectedEof.
  for (const char* bytes : {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
                            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"}) {
    auto server = http_testing::RawServer::start([bytes](std::string_view) { return http_testing::RawReply{bytes}; });
    ASSERT_TRUE(server);
    auto response = http::get(server->url("/x"));
    ASSERT_TRUE(response) << http::to_string(response.error());
    auto text = http::read_to_string(*response);
    ASSERT_FALSE(text) << bytes;
    EXPECT_EQ(text.error().kind, base::ErrorKind::UnexpectedEof) << base::to_string(text.error());
  }
}

TEST(ClientLength, DeclaredLengthOrNone) {
  // A length is reported only when Content-Length is given. Chunked and close-delimited bodies
  // report none yet are still read whole.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 5},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello", std::nullopt},
  };
  for (const auto& [bytes, length] : cases) {
    auto server = http_testing::RawServer::start([&](std::string_view) { return http_testing::RawReply{bytes}; });
    ASSERT_TRUE(server);
    auto response = http::get(server->url("/x"));
    ASSERT_TRUE(response) << http::to_string(response.error());
    EXPECT_EQ(response->content_length(), length) << bytes;
    EXPECT_EQ(http::read_to_string(*response).value(), "hello") << bytes;
  }
}

TEST(ClientStall, SilentServerEndsTheRequest) {
  const http::Options options{.stall_timeout = std::chrono::milliseconds(300)};
  // hold_open with no bytes means the server answers nothing and keeps the connection open, so the
  // request itself times out.
  auto silent = http_testing::RawServer::start([](std::string_view) { return http_testing::RawReply{.hold_open = true}; });
  ASSERT_TRUE(silent);
  auto response = http::get(silent->url("/x"), options);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, http::ErrorKind::NetworkError);
  EXPECT_EQ(http::to_string(response.error()), silent->url("/x") + ": Network Error: timed out reading response");

  auto stalls = http_testing::RawServer::start([](std::string_view) {
    // The head arrives, so get succeeds. The body then stalls after 3 of 10 bytes, and the read
    // times out.
    return http_testing::RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true};
  });
  ASSERT_TRUE(stalls);
  auto partial = http::get(stalls->url("/x"), options);
  ASSERT_TRUE(partial) << http::to_string(partial.error());
  auto text = http::read_to_string(*partial);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, base::ErrorKind::TimedOut);
  EXPECT_EQ(base::to_string(text.error()), "timed out reading response");
}

// The bound is on silence, not on speed: a body that keeps coming is read whole however long it takes.
TEST(ClientStall, SlowButSteadyBodyIsNotCut) {
  const http::Options options{.stall_timeout = std::chrono::milliseconds(300)};
  auto slow = http_testing::RawServer::start([](std::string_view) {
    // Twelve bytes, one every 100 ms, take about 1200 ms in all, four times the 300 ms stall
    // timeout, yet no single gap exceeds it.
    return http_testing::RawReply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n",
                                  .trickle = "slow, steady",
                                  .trickle_every = std::chrono::milliseconds(100)};
  });
  ASSERT_TRUE(slow);
  auto response = http::get(slow->url("/x"), options);
  ASSERT_TRUE(response) << http::to_string(response.error());
  auto text = http::read_to_string(*response);
  ASSERT_TRUE(text) << base::to_string(text.error());
  EXPECT_EQ(*text, "slow, steady");
}

TEST(ErrorText, PartsAppearWhenPresent) {
  using http::Error;
  using http::ErrorKind;
  // Error text is built from whichever fields are set: the address first, then the kind or status,
  // then detail and cause separated by colons, and after a redirect the first address in
  // parentheses.
  const std::pair<Error, const char*> cases[] = {
      {Error{.kind = ErrorKind::Status, .address = "http://a/", .status = 404}, "http://a/: status code 404"},
      {Error{.kind = ErrorKind::Status, .address = "http://b/", .status = 502, .first_address = "http://a/"},
       "http://b/: status code 502 (redirected from http://a/)"},
      {Error{.kind = ErrorKind::BadStatus}, "Bad Status"},
      {Error{.kind = ErrorKind::DnsFailed, .address = "http://x/", .detail = "resolve dns name 'x:80'", .cause = "nope"},
       "http://x/: Dns Failed: resolve dns name 'x:80': nope"},
      {Error{.kind = ErrorKind::ConnectionFailed, .address = "http://x/", .cause = "refused"},
       "http://x/: Connection Failed: refused"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(http::to_string(error), text);
}

}  // namespace

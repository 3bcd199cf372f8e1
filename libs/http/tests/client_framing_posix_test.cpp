// A head cut short, inside a header line or before its blank line. (WinHTTP under Wine takes such a
// head as complete and shows nothing of the cut.)
#include <gtest/gtest.h>

#include "http/http.h"
#include "http_testing/raw_server.h"

namespace {

TEST(ClientFraming, HeadCutShortIsANetworkError) {
  for (const char* bytes : {"HTTP/1.1 200 OK\r\nContent-Le", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"}) {
    auto server = http_testing::RawServer::start([bytes](std::string_view) { return http_testing::RawReply{bytes}; });
    ASSERT_TRUE(server);
    auto response = http::get(server->url("/x"));
    ASSERT_FALSE(response) << bytes;
    EXPECT_EQ(http::to_string(response.error()),
              server->url("/x") + ": Network Error: connection closed before the response head was complete");
  }
}

}  // namespace

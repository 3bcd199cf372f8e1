// Answers whose framing is cut short: a chunked body without its last chunk and a head that ends
// inside a header line. (WinHTTP under Wine reports both as a normal end, and shows no framing.)
#include <gtest/gtest.h>

#include "http/http.h"
#include "http_testing/raw_server.h"

namespace {

TEST(ClientFraming, ChunkedBodyWithoutItsLastChunkIsAnIoError) {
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

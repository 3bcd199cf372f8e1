/*
 * Checks that PageServer answers requests on the app's own scheme from embedded files and refuses
 * other origins. A Context names the start page, the content security policy and the embedded
 * fixture files. Each case asks respond() for a URI and compares the status, the MIME type, the
 * single policy header and the body against the fixture file read from disk, so bodies must come
 * back decompressed. owns() is tested on its own for which URIs count as the server's origin.
 */
#include "page_server.h"

#include <gtest/gtest.h>

#include "base/file.h"

namespace embedded {
std::span<const desktop::EmbeddedFile> fixture_pages();
}

namespace {

TEST(PageServer, ServesEmbeddedFilesDecompressedWithThePolicy) {
  desktop::Context context;
  context.window.page = "index.html";
  context.content_security_policy = "default-src 'self'";
  context.files = embedded::fixture_pages();
  desktop::PageServer server(context);

  struct Case {
    const char* uri;
    int status;
    const char* mime;
    const char* file;  // expected body, from the fixture folder
  };
  // The bare root, with or without a slash, serves the start page; fragments and queries are
  // ignored for lookup; a host that only begins with localhost gets 403, not 404.
  const Case cases[] = {
      {"vexmoor://localhost/", 200, "text/html", "index.html"},
      {"vexmoor://localhost", 200, "text/html", "index.html"},
      {"vexmoor://localhost/index.html#first", 200, "text/html", "index.html"},
      {"vexmoor://localhost/test.js?x=1", 200, "text/javascript", "test.js"},
      {"vexmoor://localhost/missing.js", 404, "text/plain", nullptr},
      {"vexmoor://localhostile/test.js", 403, "text/plain", nullptr},
      {"vexmoor://other/test.js", 403, "text/plain", nullptr},
  };
  for (const auto& c : cases) {
    auto response = server.respond(c.uri);
    EXPECT_EQ(response.status, c.status) << c.uri;
    EXPECT_EQ(response.mime, c.mime) << c.uri;
    // The policy header is sent on every response, errors included.
    ASSERT_EQ(response.headers.size(), 1u);
    EXPECT_EQ(response.headers[0].first, "Content-Security-Policy");
    EXPECT_EQ(response.headers[0].second, "default-src 'self'");
    if (c.file) {
      auto expected = base::read_file(std::string(FIXTURE_DIR "/") + c.file);
      ASSERT_TRUE(expected.has_value());
      EXPECT_EQ(response.body, *expected) << c.uri;
    } else {
      EXPECT_TRUE(response.body.empty()) << c.uri;
    }
  }
}

TEST(PageServer, OwnsOnlyItsOrigin) {
  EXPECT_TRUE(desktop::PageServer::owns("vexmoor://localhost/index.html"));
  EXPECT_TRUE(desktop::PageServer::owns("vexmoor://localhost?a"));
  EXPECT_FALSE(desktop::PageServer::owns("vexmoor://localhost.evil/"));
  // An explicit port makes a different origin, so it is not owned.
  EXPECT_FALSE(desktop::PageServer::owns("vexmoor://localhost:8080/"));
  EXPECT_FALSE(desktop::PageServer::owns("https://localhost/"));
  EXPECT_FALSE(desktop::PageServer::owns("data:text/html,x"));
}

}  // namespace

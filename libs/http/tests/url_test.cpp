/*
 * Table-driven tests for parse_url and resolve_url. Each case parses or resolves an input, then
 * compares either the normalised text() or the exact error message. The cases pin down the
 * normalisation: lowercase scheme and host, a dropped default or empty port, trimmed whitespace,
 * percent-encoded spaces and non-ASCII bytes, removed dot segments and backslashes turned into
 * slashes. A valid URL also yields its transport parts: bare host, effective port and request
 * target.
 */
#include "url.h"

#include <gtest/gtest.h>

namespace {

using http::detail::parse_url;
using http::detail::resolve_url;

// Pairs an input with its expected normalised text; both the parse table and the resolve table use
// it.
struct NormalCase {
  const char* input;
  const char* text;
};

TEST(ParseUrl, NormalisedForm) {
  const NormalCase cases[] = {
      {"HTTP://Example.COM", "http://example.com/"},
      {"https://example.com:443/a", "https://example.com/a"},
      {"http://example.com:8080", "http://example.com:8080/"},
      {"http://example.com:/x", "http://example.com/x"},
      {"  http://example.com/Path?Q=1#Frag  ", "http://example.com/Path?Q=1#Frag"},
      {"http://example.com/a b/é", "http://example.com/a%20b/%C3%A9"},
      {"http://example.com/?a b", "http://example.com/?a%20b"},
      {"http://example.com/a/./b/../c", "http://example.com/a/c"},
      {"http://example.com/a/..", "http://example.com/"},
      {"http://example.com\\a\\b", "http://example.com/a/b"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"http://127.0.0.1:1234/100%25", "http://127.0.0.1:1234/100%25"},
      {"ftp://example.com/x", "ftp://example.com/x"},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_TRUE(url) << c.input << ": " << url.error();
    EXPECT_EQ(url->text(), c.text) << c.input;
  }
}

TEST(ParseUrl, PartsForTheTransport) {
  // The host name loses its IPv6 brackets, and the target keeps the path and query but drops the
  // fragment.
  auto url = parse_url("https://[::1]:8443/a%20b?x=1#f").value();
  EXPECT_EQ(url.host_name(), "::1");
  EXPECT_EQ(url.effective_port(), 8443);
  EXPECT_EQ(url.target(), "/a%20b?x=1");
  // With no port written, effective_port falls back to 443 for https and to 80 for http.
  EXPECT_EQ(parse_url("https://h").value().effective_port(), 443);
  EXPECT_EQ(parse_url("http://h").value().effective_port(), 80);
}

// Messages are compared exactly, so rewording an error in the parser breaks these cases.
TEST(ParseUrl, Rejects) {
  const std::pair<const char*, const char*> cases[] = {
      {"example.com/x", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"http://", "empty host"},
      {"http:example.com", "empty host"},
      {"http://:80/", "empty host"},
      {"http://host:99999/", "invalid port number"},
      {"http://host:8a/", "invalid port number"},
      {"http://ho st/", "invalid domain character"},
      {"http://[::1/", "invalid IPv6 address"},
  };
  for (const auto& [input, reason] : cases) {
    auto url = parse_url(input);
    ASSERT_FALSE(url) << input;
    EXPECT_EQ(url.error(), reason) << input;
  }
}

TEST(ResolveUrl, AgainstTheCurrentAddress) {
  auto base = parse_url("http://h:81/a/b/c?q=1#f").value();
  // From base path /a/b/c: "../../../../d" climbs past the root and stays at /d. "?z=2" keeps the
  // path and replaces only the query. An empty reference keeps the query but drops the fragment.
  const NormalCase cases[] = {
      {"https://other/x", "https://other/x"},
      {"//other/x", "http://other/x"},
      {"/x/y", "http://h:81/x/y"},
      {"d", "http://h:81/a/b/d"},
      {"../d", "http://h:81/a/d"},
      {"../../../../d", "http://h:81/d"},
      {"./", "http://h:81/a/b/"},
      {"?z=2", "http://h:81/a/b/c?z=2"},
      {"#g", "http://h:81/a/b/c?q=1#g"},
      {"", "http://h:81/a/b/c?q=1"},
      {"new place", "http://h:81/a/b/new%20place"},
  };
  for (const auto& c : cases) {
    auto url = resolve_url(base, c.input);
    ASSERT_TRUE(url) << c.input << ": " << url.error();
    EXPECT_EQ(url->text(), c.text) << c.input;
  }
  // An absolute reference with an empty host fails just as it does in parse_url.
  EXPECT_FALSE(resolve_url(base, "http://"));
}

}  // namespace

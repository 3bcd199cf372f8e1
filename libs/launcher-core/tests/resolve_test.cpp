/*
 * Tests the realm address helpers: ip_text's canonical text, strict IPv4 parsing, and
 * resolve_realm_ip and resolve_socket_address. The two resolvers take a lookup function, so each
 * test decides what the resolver answers. As the fakes show, the lookup gets the host and a flag
 * that is true for a numeric literal check and false for a name lookup. Fakes record, refuse or
 * fail these calls, and the last test uses the system resolver instead.
 */
#include "resolve.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace launcher_core::detail {
namespace {

// Packs eight 16-bit groups into sixteen bytes, high byte first: group 0x2001 becomes bytes 0x20
// then 0x01, and 0xdb8 becomes 0x0d then 0xb8.
IpAddress v6(std::array<std::uint16_t, 8> groups) {
  IpAddress address{IpAddress::Family::V6, {}};
  for (int i = 0; i < 8; ++i) {
    address.bytes[2 * i] = std::uint8_t(groups[i] >> 8);
    address.bytes[2 * i + 1] = std::uint8_t(groups[i]);
  }
  return address;
}

IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return IpAddress{IpAddress::Family::V4, {a, b, c, d}};
}

TEST(IpText, FollowsRfc5952) {
  struct Case {
    IpAddress address;
    std::string_view text;
  };
  const Case cases[] = {
      {v4(203, 0, 113, 5), "203.0.113.5"},
      {v4(0, 0, 0, 0), "0.0.0.0"},
      {v6({0, 0, 0, 0, 0, 0, 0, 0}), "::"},
      {v6({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
      {v6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), "2001:db8::1"},
      {v6({0x2001, 0xdb8, 0, 1, 0, 0, 0, 1}), "2001:db8:0:1::1"} /* the longest run */,
      {v6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), "2001:db8::1:0:0:1"} /* the first of equal runs */,
      {v6({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}), "2001:db8:0:1:1:1:1:1"} /* one zero group stays */,
      {v6({0x2001, 0xDB8, 0xABCD, 0, 0, 0, 0, 0}), "2001:db8:abcd::"},
      {v6({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0280}), "::ffff:192.0.2.128"},
      {v6({0, 0, 0, 0, 0, 0, 0xc000, 0x0280}), "::c000:280"} /* IPv4-compatible is plain hex */,
      {v6({0xfe80, 0, 0, 0, 0x1, 0x2, 0x3, 0x4}), "fe80::1:2:3:4"},
  };
  for (const auto& c : cases) EXPECT_EQ(ip_text(c.address), c.text);
}

// Leading zeros, signs, spaces, empty or non-digit parts, too few or too many parts, and parts
// over 255 are rejected; 255 in every part is the largest accepted value.
TEST(ParseIpv4, AcceptsStrictDottedDecimalOnly) {
  EXPECT_EQ(ip_text(parse_ipv4("203.0.113.5").value()), "203.0.113.5");
  EXPECT_EQ(ip_text(parse_ipv4("255.255.255.255").value()), "255.255.255.255");
  for (std::string_view text : {"", "1.2.3", "1.2.3.4.", "1.2.3.4.5", "256.1.1.1", "01.2.3.4", "1.2.3.4 ",
                                "+1.2.3.4", "1..3.4", "a.b.c.d", "1.2.3.0004"})
    EXPECT_FALSE(parse_ipv4(text)) << text;
}

// Fails the test if it is ever called, for inputs that must be answered without a lookup; it still
// returns an empty list so the code under test can go on.
std::expected<std::vector<SocketAddress>, base::IoError> unexpected_lookup(const std::string& host, bool) {
  ADD_FAILURE() << "looked up " << host;
  return std::vector<SocketAddress>{};
}

// Succeeds with no addresses, the case reported as not resolving to an IP.
std::expected<std::vector<SocketAddress>, base::IoError> empty_lookup(const std::string&, bool) {
  return std::vector<SocketAddress>{};
}

// Lists the IPv6 address before the IPv4 one, so the result shows that the first entry wins
// whatever its family.
std::expected<std::vector<SocketAddress>, base::IoError> v6_first_lookup(const std::string&, bool) {
  return std::vector<SocketAddress>{{v6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0x10})}, {v4(192, 0, 2, 1)}};
}

// Fails with OS error 5; the expected text joins base::system_message(5) with the code.
std::expected<std::vector<SocketAddress>, base::IoError> failing_lookup(const std::string&, bool) {
  return std::unexpected(base::IoError::from_os(5));
}

TEST(ResolveRealmIp, UsesAnIpv4LiteralWithoutALookup) {
  EXPECT_EQ(resolve_realm_ip("203.0.113.5", unexpected_lookup).value(), "203.0.113.5");
}

TEST(ResolveRealmIp, TakesTheFirstAddressWhateverItsFamily) {
  EXPECT_EQ(resolve_realm_ip("realm.example", v6_first_lookup).value(), "2001:db8::10");
}

TEST(ResolveRealmIp, ReportsBothFailuresInSpanish) {
  EXPECT_EQ(resolve_realm_ip("realm.example", empty_lookup).error(), "realm.example no resolvió a una IP");
  EXPECT_EQ(resolve_realm_ip("realm.example", failing_lookup).error(),
            "no se pudo resolver realm.example: " + base::system_message(5) + " (os error 5)");
  // Both realms hold NUL bytes, one of them inside brackets; each fails with the fixed nul-byte
  // text before any lookup.
  for (std::string_view realm : {std::string_view("a\0b", 3), std::string_view("[::1\0x]", 8)})
    EXPECT_EQ(resolve_realm_ip(realm, unexpected_lookup).error(),
              "no se pudo resolver " + std::string(realm) + ": data provided contains a nul byte");
}

// Answers only the literal check, so a realm that is not a socket address literal fails.
std::expected<std::vector<SocketAddress>, base::IoError> literal_only_lookup(const std::string& host,
                                                                         bool numeric) {
  // A name lookup fails here, so only a realm accepted as a literal succeeds; the host that
  // reaches the literal check must be fe80::1, without brackets or scope.
  if (!numeric) return std::unexpected(base::IoError::from_os(5));
  EXPECT_EQ(host, "fe80::1");
  return std::vector<SocketAddress>{{v6({0xfe80, 0, 0, 0, 0, 0, 0, 1})}};
}

TEST(ResolveRealmIp, ABracketedLiteralTakesOnlyAScopeThatFitsInUnsigned32Bits) {
  struct Case {
    std::string_view realm;
    std::string_view ip;  // empty: not a literal, so looked up and failed
  };
  const Case cases[] = {
      {"[fe80::1]", "fe80::1"},     {"[fe80::1%0]", "fe80::1"}, {"[fe80::1%4294967295]", "fe80::1"},
      {"[fe80::1%4294967296]", ""}, {"[fe80::1%]", ""},         {"[fe80::1%eth0]", ""},
      {"[fe80::1%-1]", ""},
  };
  // value_or("") turns every failure into the empty text the table uses. For example, 4294967296
  // is 2^32, one past the largest unsigned 32-bit value, so that realm is not a literal and its
  // name lookup fails.
  for (const auto& c : cases)
    EXPECT_EQ(resolve_realm_ip(c.realm, literal_only_lookup).value_or(""), c.ip) << c.realm;
}

// Answers names only, and keeps the last name it was asked for.
std::string looked_up;
// Refuses numeric checks, so every host here goes through as a name and is recorded in looked_up.
std::expected<std::vector<SocketAddress>, base::IoError> name_only_lookup(const std::string& host, bool numeric) {
  if (numeric) return std::unexpected(base::IoError::from_os(5));
  looked_up = host;
  return std::vector<SocketAddress>{{v4(192, 0, 2, 7)}};
}

// The rules of "{host}:{port}" texts that the realm ping shares with the launch.
TEST(ResolveSocketAddress, KeepsPortAndScopeAndTakesOnlyIpv6InBrackets) {
  auto v4_literal = resolve_socket_address("203.0.113.5", 80, unexpected_lookup);
  ASSERT_TRUE(v4_literal);
  ASSERT_EQ(v4_literal->size(), 1u);
  EXPECT_EQ(ip_text(v4_literal->front().ip), "203.0.113.5");
  EXPECT_EQ(v4_literal->front().port, 80);

  // The scope after '%' comes back as scope_id 7, while the numeric check sees only fe80::1.
  auto scoped = resolve_socket_address("[fe80::1%7]", 443, literal_only_lookup);
  ASSERT_TRUE(scoped);
  EXPECT_EQ(ip_text(scoped->front().ip), "fe80::1");
  EXPECT_EQ(scoped->front().port, 443);
  EXPECT_EQ(scoped->front().scope_id, 7u);

  // Every address found by a name lookup gets the requested port; the fake itself returns none.
  auto named = resolve_socket_address("realm.example", 6112, v6_first_lookup);
  ASSERT_TRUE(named);
  ASSERT_EQ(named->size(), 2u);
  EXPECT_EQ(named->back().port, 6112);

  // Brackets hold only an IPv6 literal: anything else in them goes to the resolver as a host name
  // (which fails on Linux and Windows; Wine's resolver drops the brackets).
  for (std::string_view host : {"[127.0.0.1]", "[localhost]", "[::1", "[fe80::1%eth0]"}) {
    // Cleared first, so that each host has to prove its own lookup.
    looked_up.clear();
    auto found = resolve_socket_address(host, 6112, name_only_lookup);
    ASSERT_TRUE(found) << host;
    EXPECT_EQ(looked_up, host);
  }
  // The 14-character view holds a NUL after the IPv4 text; it must fail without a lookup rather
  // than be cut at the NUL.
  EXPECT_FALSE(resolve_socket_address(std::string_view("127.0.0.1\0junk", 14), 6112, unexpected_lookup));
}

// Uses the real resolver: bracketed and bare IPv6 literals come back as canonical text, localhost
// may give either family, and a port in the realm text fails.
TEST(ResolveRealmIp, AsksTheSystemResolver) {
  EXPECT_EQ(resolve_realm_ip("[::1]").value(), "::1");
  EXPECT_EQ(resolve_realm_ip("[::ffff:127.0.0.1]").value(), "::ffff:127.0.0.1");
  EXPECT_EQ(resolve_realm_ip("::1").value(), "::1") << "\"::1:6112\" is looked up as the host \"::1\"";
  EXPECT_THAT(resolve_realm_ip("localhost").value(), testing::AnyOf("127.0.0.1", "::1"));
  // The .invalid top-level name is reserved and never resolves, so this lookup fails on any
  // machine.
  auto failed = resolve_realm_ip("nonexistent.invalid");
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), testing::StartsWith("no se pudo resolver nonexistent.invalid: "));
  // The message must go on past the prefix, with the system's own reason.
  EXPECT_GT(failed.error().size(), std::string_view("no se pudo resolver nonexistent.invalid: ").size());
  EXPECT_FALSE(resolve_realm_ip("203.0.113.5:80")) << "a port in the realm text makes the host unresolvable";
}

}  // namespace
}  // namespace launcher_core::detail

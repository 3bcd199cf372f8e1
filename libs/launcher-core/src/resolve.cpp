/*
 * Turns a realm host into socket addresses and formats IP addresses as text. Resolution tries
 * three forms in order: strict dotted IPv4, which needs no lookup; a bracketed numeric IPv6
 * literal with an optional numeric scope, which uses a numeric-only lookup; and finally a general
 * lookup whose results all receive the port. resolve_realm_ip resolves on port 6112 and keeps the
 * text of the first address.
 */
#include "resolve.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace launcher_core {
namespace {

std::string ipv4_text(const std::uint8_t* b) {
  return std::to_string(b[0]) + '.' + std::to_string(b[1]) + '.' + std::to_string(b[2]) + '.' +
         std::to_string(b[3]);
}

std::string hex_text(unsigned value) {
  char digits[8];
  // A 16-bit group needs at most four hex digits. to_chars writes lowercase without leading zeros,
  // so 0x0db8 gives "db8".
  auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  return std::string(digits, end);
}

std::string ipv6_text(const std::array<std::uint8_t, 16>& b) {
  constexpr std::array<std::uint8_t, 12> mapped_prefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(mapped_prefix.begin(), mapped_prefix.end(), b.begin())) return "::ffff:" + ipv4_text(&b[12]);
  std::array<unsigned, 8> groups;
  for (int i = 0; i < 8; ++i) groups[i] = unsigned(b[2 * i]) << 8 | b[2 * i + 1];
  int best_start = -1, best_length = 1;  // only runs of two or more groups are shortened
  // Finds the longest run of zero groups. Only a strictly longer run replaces the best one, so
  // among equal runs the earliest wins.
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > best_length) best_start = i, best_length = j - i;
    i = j;
  }
  std::string text;
  for (int i = 0; i < 8; ++i) {
    // At the run's start, "::" replaces the whole run and i skips past it. Because no ':' is added
    // after "::", groups 2001,db8,0,0,0,0,0,1 give "2001:db8::1", and 0,…,0,1 gives "::1".
    if (i == best_start) {
      text += "::";
      i += best_length - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    text += hex_text(groups[i]);
  }
  return text;
}

struct Bracketed {
  std::string address;
  std::uint32_t scope_id = 0;
};

// "[v6]" or "[v6%scope]" as a socket address literal takes no lookup; the scope must be numeric.
std::optional<Bracketed> bracketed_ipv6(std::string_view host) {
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return std::nullopt;
  std::string_view inner = host.substr(1, host.size() - 2);
  std::uint32_t id = 0;
  if (auto percent = inner.find('%'); percent != std::string_view::npos) {
    std::string_view scope = inner.substr(percent + 1);
    auto [end, error] = std::from_chars(scope.data(), scope.data() + scope.size(), id);
    // An empty, non-numeric, partly numeric or over-32-bit scope rejects the bracket form.
    if (scope.empty() || error != std::errc() || end != scope.data() + scope.size()) return std::nullopt;
    inner = inner.substr(0, percent);
  }
  return Bracketed{std::string(inner), id};
}

}  // namespace

std::string ip_text(const IpAddress& address) {
  return address.family == IpAddress::Family::V4 ? ipv4_text(address.bytes.data()) : ipv6_text(address.bytes);
}

std::expected<std::vector<SocketAddress>, base::IoError> resolve_socket_address(std::string_view host,
                                                                                std::uint16_t port, Lookup lookup) {
  if (host.find('\0') != std::string_view::npos)
    return std::unexpected(base::IoError::custom(base::ErrorKind::InvalidInput, "data provided contains a nul byte"));
  if (auto v4 = detail::parse_ipv4(host)) return std::vector{SocketAddress{*v4, port}};
  if (auto v6 = bracketed_ipv6(host)) {
    // Only a first result that is IPv6 is kept. Otherwise the bracketed text itself falls through
    // to the general lookup below.
    if (auto found = lookup(v6->address, true); found && !found->empty() && found->front().ip.family == IpAddress::Family::V6)
      return std::vector{SocketAddress{found->front().ip, port, v6->scope_id}};
  }
  auto found = lookup(std::string(host), false);
  if (found) {
    for (auto& address : *found) address.port = port;
  }
  return found;
}

namespace detail {

std::optional<IpAddress> parse_ipv4(std::string_view text) {
  IpAddress address;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Scanning stops at four digits so that four digits are caught. Parts with no digits, more
    // than three digits, or a leading zero such as "01" are rejected; "0" alone is accepted.
    if (digits == 0 || digits > 3 || (digits > 1 && text.front() == '0')) return std::nullopt;
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + digits, value);
    // Three digits can reach 999, so the range is checked after parsing.
    if (value > 255) return std::nullopt;
    address.bytes[part] = std::uint8_t(value);
    text.remove_prefix(digits);
  }
  // Trailing text, such as a fifth part or ":port", makes the whole text invalid.
  if (!text.empty()) return std::nullopt;
  return address;
}

std::expected<std::string, std::string> resolve_realm_ip(std::string_view realm, Lookup lookup) {
  auto found = resolve_socket_address(realm, 6112, lookup);
  if (!found) return std::unexpected("no se pudo resolver " + std::string(realm) + ": " + base::to_string(found.error()));
  if (found->empty()) return std::unexpected(std::string(realm) + " no resolvió a una IP");
  return ip_text(found->front().ip);
}

}  // namespace detail
}  // namespace launcher_core

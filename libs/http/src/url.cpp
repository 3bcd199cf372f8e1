/*
 * Parses absolute addresses into Url records and resolves redirect references against a base,
 * reading web addresses the way a browser does. parse_url trims the text and takes the scheme. For
 * http and https it then splits off the authority, fragment, query and path in that order,
 * percent-encodes each part and removes dot segments from the path. Other schemes keep the rest as
 * opaque text. resolve_url assembles an absolute string from the base's parts and the reference
 * and parses it again, so every resolved Url goes through the same normalisation.
 */
#include "url.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace http::detail {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

// Leading and trailing C0 controls and spaces are not part of an address.
std::string_view trim(std::string_view text) {
  // Any byte at or below 0x20 counts as blank, so tabs, newlines and other C0 controls are trimmed
  // along with spaces, while bytes above 0x7F are kept.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Bytes that may not stand in each component: C0 controls, space, DEL, non-ASCII, plus `extra`.
std::string encode(std::string_view text, std::string_view extra) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Each byte is judged on its own, so a two-byte UTF-8 character becomes two escapes. '%' is in
    // none of the sets, so an existing escape such as "%2F" passes through unchanged; a space
    // becomes "%20".
    if (byte <= 0x20 || byte >= 0x7F || extra.find(c) != std::string_view::npos) {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

constexpr std::string_view path_extra = "\"#<>?`{}";
constexpr std::string_view query_extra = "\"#<>'";
constexpr std::string_view fragment_extra = "\"<>`";

// "." and ".." segments applied, as a browser does; the result starts with '/'.
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  bool trailing_slash = false;
  while (true) {
    auto slash = path.find('/');
    auto segment = path.substr(0, slash);
    bool last = slash == std::string_view::npos;
    // A ".." drops the previous segment (nothing at the root) and, like ".", leaves the path
    // ending in a slash: "/a/b/.." gives "/a/" and "/a/.." gives "/". An empty last segment, as in
    // "/a/b/", is kept and yields the trailing slash.
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      trailing_slash = true;
    } else if (segment == ".") {
      trailing_slash = true;
    } else {
      segments.push_back(segment);
      trailing_slash = false;
    }
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  std::string out;
  for (auto segment : segments) {
    out += '/';
    out += segment;
  }
  if (trailing_slash || out.empty()) out += '/';
  return out;
}

bool valid_host_char(char c) {
  return is_alpha(c) || is_digit(c) || std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
}

std::expected<void, std::string> parse_authority(std::string_view authority, Url& url) {
  // The last '@' ends the userinfo, so "a@b@host" keeps "a@b" as userinfo and "host" as the host.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected("invalid IPv6 address");
    auto inside = authority.substr(1, close - 1);
    // Only hex digits, colons and dots may appear between the brackets; the address itself is not
    // checked further.
    auto ok = [](char c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f') || c == ':' || c == '.'; };
    if (inside.empty() || !std::ranges::all_of(inside, ok)) return std::unexpected("invalid IPv6 address");
    url.host = to_lower(authority.substr(0, close + 1));
    auto rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::unexpected("invalid IPv6 address");
    if (!rest.empty()) port = rest.substr(1);
  } else {
    auto colon = authority.find(':');
    auto host = authority.substr(0, colon);
    if (host.empty()) return std::unexpected("empty host");
    if (!std::ranges::all_of(host, valid_host_char)) return std::unexpected("invalid domain character");
    url.host = to_lower(host);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (port.empty()) return {};
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars must consume the whole port text, so "80x" or "-1" fail; values above 65535 are
  // rejected before narrowing to 16 bits.
  if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) {
    return std::unexpected("invalid port number");
  }
  if (value != (url.scheme == "https" ? 443u : 80u)) url.port = static_cast<std::uint16_t>(value);
  return {};
}

std::optional<std::string_view> scheme_of(std::string_view text) {
  auto colon = text.find(':');
  // The scheme must be non-empty and start with a letter; text without such a prefix before a
  // colon is treated as relative.
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text.front())) return std::nullopt;
  auto scheme = text.substr(0, colon);
  auto ok = [](char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; };
  if (!std::ranges::all_of(scheme, ok)) return std::nullopt;
  return scheme;
}

}  // namespace

std::uint16_t Url::effective_port() const {
  if (port) return *port;
  return scheme == "https" ? 443 : 80;
}

std::string_view Url::host_name() const {
  std::string_view name = host;
  if (name.starts_with('[')) name = name.substr(1, name.size() - 2);
  return name;
}

std::string Url::target() const { return query ? path + "?" + *query : path; }

std::string Url::text() const {
  if (!is_http()) return scheme + ":" + opaque;
  std::string out = scheme + "://";
  if (!userinfo.empty()) out += userinfo + "@";
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += target();
  if (fragment) out += "#" + *fragment;
  return out;
}

std::expected<Url, std::string> parse_url(std::string_view text) {
  text = trim(text);
  auto scheme = scheme_of(text);
  if (!scheme) return std::unexpected("relative URL without a base");
  Url url;
  url.scheme = to_lower(*scheme);
  text.remove_prefix(scheme->size() + 1);
  if (!url.is_http()) {
    url.opaque = text;
    return url;
  }
  std::string rest(text);
  std::ranges::replace(rest, '\\', '/');  // browsers read a backslash as a slash in web addresses
  std::string_view view = rest;
  if (!view.starts_with("//")) return std::unexpected("empty host");
  view.remove_prefix(2);

  // The authority ends at the first '/', '?' or '#'. Backslashes were already turned into slashes,
  // so they end it too.
  auto authority_end = view.find_first_of("/?#");
  if (auto ok = parse_authority(view.substr(0, authority_end), url); !ok) return std::unexpected(ok.error());
  view = authority_end == std::string_view::npos ? std::string_view{} : view.substr(authority_end);

  // The fragment is cut off before the query is looked for, so a '?' after '#' stays in the
  // fragment.
  if (auto hash = view.find('#'); hash != std::string_view::npos) {
    url.fragment = encode(view.substr(hash + 1), fragment_extra);
    view = view.substr(0, hash);
  }
  if (auto question = view.find('?'); question != std::string_view::npos) {
    url.query = encode(view.substr(question + 1), query_extra);
    view = view.substr(0, question);
  }
  url.path = remove_dot_segments(encode(view, path_extra));
  return url;
}

std::expected<Url, std::string> resolve_url(const Url& base, std::string_view reference) {
  reference = trim(reference);
  if (scheme_of(reference)) return parse_url(reference);
  if (reference.starts_with("//")) return parse_url(base.scheme + ":" + std::string(reference));

  // The origin is rebuilt with the base's explicit port, if any, so the reparse keeps the same
  // authority.
  std::string origin = base.scheme + "://" + (base.userinfo.empty() ? "" : base.userinfo + "@") + base.host +
                       (base.port ? ":" + std::to_string(*base.port) : "");
  std::string_view base_query = base.query ? std::string_view(*base.query) : std::string_view{};
  std::string absolute;
  if (reference.starts_with('/') || reference.starts_with('\\')) {
    absolute = origin + std::string(reference);
  } else if (reference.empty() || reference.starts_with('#')) {
    // An empty or fragment-only reference keeps the base path and query, with the reference's
    // fragment, if any, appended.
    absolute = origin + base.path + (base.query ? "?" + std::string(base_query) : "") + std::string(reference);
  } else if (reference.starts_with('?')) {
    absolute = origin + base.path + std::string(reference);
  } else {
    // A relative path replaces everything after the base path's last '/': base "/a/b" with "c"
    // gives "/a/c", and "../c" gives "/a/../c", which parse_url reduces to "/c".
    absolute = origin + base.path.substr(0, base.path.rfind('/') + 1) + std::string(reference);
  }
  return parse_url(absolute);
}

}  // namespace http::detail

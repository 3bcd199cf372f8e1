/*
 * Parses version text of the form major.minor.patch, with an optional pre-release after '-' and
 * build metadata after '+', and orders the results. Build metadata is validated but then dropped,
 * so it never affects ordering. Comparison checks the numeric core first, then ranks a release
 * above its pre-releases, then compares pre-release identifiers pair by pair.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace updater {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::expected<std::uint64_t, std::string> number(std::string_view part) {
  if (!all_digits(part)) return std::unexpected("`" + std::string(part) + "` is not a number");
  // Rejects "01" but accepts "0"; `from_chars` reports values beyond 64 bits as too large.
  if (part.size() > 1 && part[0] == '0')
    return std::unexpected("leading zero in `" + std::string(part) + "`");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{}) return std::unexpected("`" + std::string(part) + "` is too large");
  return value;
}

// Empty parts are kept, e.g. "1..2" gives {"1","","2"} and "" gives {""}, so the callers'
// non-empty checks reject them.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto pos = text.find(at);
    parts.push_back(text.substr(0, pos));
    if (pos == std::string_view::npos) return parts;
    text.remove_prefix(pos + 1);
  }
}

// Numeric identifiers compare by length and then by text, so "9" < "10", and any numeric
// identifier ranks below an alphanumeric one, e.g. "10" < "alpha".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_num = all_digits(a), b_num = all_digits(b);
  if (a_num && b_num) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() <=> b.pre_release.empty();  // a release ranks above its pre-releases
  }
  std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer ranks higher: "alpha" < "alpha.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

std::expected<Version, std::string> parse_version(std::string_view text) {
  std::string_view rest = text;
  // Build metadata is cut first, so a '-' inside it is not taken for a pre-release:
  // "1.0.0+build-5" has none. "1.0.0+" fails because splitting the empty tail gives one empty
  // identifier.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto id : split(rest.substr(plus + 1), '.')) {
      if (!identifier_chars(id)) return std::unexpected(std::string("invalid build metadata"));
    }
    rest = rest.substr(0, plus);
  }
  std::string_view pre;
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    // Only the first '-' splits, so "1.0.0-rc-1" has the pre-release "rc-1", which is valid
    // because identifiers may contain hyphens.
    pre = rest.substr(dash + 1);
    if (pre.empty()) return std::unexpected(std::string("empty pre-release"));
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3) return std::unexpected(std::string("expected major.minor.patch"));
  Version version;
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = number(core[i]);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
  }
  if (!pre.empty()) {
    for (auto id : split(pre, '.')) {
      if (!identifier_chars(id))
        return std::unexpected("invalid pre-release identifier `" + std::string(id) + "`");
      // The leading-zero rule applies only to all-digit identifiers: "01" is refused, while "0a"
      // is accepted.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') {
        return std::unexpected("leading zero in `" + std::string(id) + "`");
      }
      version.pre_release.emplace_back(id);
    }
  }
  return version;
}

}  // namespace updater

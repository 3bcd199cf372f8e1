/*
 * Checks parse_version against semantic-versioning text. A full version yields its three numbers
 * and its dotted pre-release identifiers, and build metadata after `+` is dropped. Each malformed
 * text fails with an error naming the first offending part, and parsed versions order by
 * precedence. Results are expected-like: truthy on success, `error()` on failure and `value()` to
 * unwrap.
 */
#include <gtest/gtest.h>

#include "updater/version.h"

namespace {

using updater::parse_version;

TEST(Version, ReadsCorePreReleaseAndDropsBuild) {
  // The pre-release ends at `+`; everything after it is build metadata and leaves no trace in the
  // fields checked.
  auto v = parse_version("1.20.3-rc.1+exp.sha.5114f85");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
}

TEST(Version, MalformedTextsSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "expected major.minor.patch"},
      {"0.2", "expected major.minor.patch"},
      {"0.2.25.0", "expected major.minor.patch"},
      {"v0.2.25", "`v0` is not a number"},
      {"0.02.25", "leading zero in `02`"},
      {"0.2.x", "`x` is not a number"},
      {"0.2.25-", "empty pre-release"},
      {"0.2.25-rc..1", "invalid pre-release identifier ``"},
      {"0.2.25-01", "leading zero in `01`"},
      {"0.2.25+", "invalid build metadata"},
      {"99999999999999999999.0.0", "`99999999999999999999` is too large"},
  };
  for (const auto& [text, why] : cases) {
    auto v = parse_version(text);
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.error(), why) << text;
  }
}

TEST(Version, PrecedenceFollowsSemanticVersioning) {
  // Each is lower than the next.
  const char* ordered[] = {"0.2.9",         "0.2.25-alpha",   "0.2.25-alpha.1", "0.2.25-alpha.beta",
                           "0.2.25-beta.2", "0.2.25-beta.11", "0.2.25-rc.1",    "0.2.25",
                           "0.2.26",        "0.10.0",         "1.0.0"};
  // Checks adjacent pairs. For example, beta.2 < beta.11 because numeric identifiers compare as
  // numbers, and alpha < alpha.1 because the shorter list with an equal prefix ranks lower. Also
  // 0.2.9 < 0.2.25-alpha because patch 9 < 25 outranks any pre-release.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(parse_version(ordered[i]).value(), parse_version(ordered[i + 1]).value())
        << ordered[i] << " < " << ordered[i + 1];
  }
  // Build metadata plays no part in precedence, so these two compare equal.
  EXPECT_EQ(parse_version("0.2.25+build.1").value(), parse_version("0.2.25").value());
}

}  // namespace

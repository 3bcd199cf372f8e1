/*
 * Checks the launcher's built-in settings and embedded page files as returned by
 * app::make_context. One test pins the identity, window sizes, updater endpoint, icon and file
 * order. The other matches each embedded file to an expected part by path prefix and suffix,
 * checks its MIME type and byte budget, and checks that each part turns up exactly once.
 */
#include "app/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// The icon is 32 by 32 RGBA pixels at 4 bytes each, so 4096 bytes. The files must be in ascending
// path order, and the policy text is pinned only by its length.
TEST(Context, CarriesTheLaunchersSettings) {
  desktop::Context context = app::make_context();
  EXPECT_EQ(context.identity.product_name, "Vexmoor Launcher");
  EXPECT_EQ(context.identity.version, "0.2.25");
  EXPECT_EQ(context.identity.identifier, "com.brightwell.vexmoorlauncher");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.title, "Vexmoor Launcher");
  EXPECT_EQ(std::make_pair(context.window.width, context.window.height), std::make_pair(980, 700));
  EXPECT_EQ(std::make_pair(context.window.min_width, context.window.min_height), std::make_pair(820, 580));
  EXPECT_EQ(context.content_security_policy.size(), 143u);
  EXPECT_EQ(context.updater.windows_install_mode, "quiet");
  ASSERT_EQ(context.updater.endpoints.size(), 1u);
  EXPECT_TRUE(context.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(context.updater.endpoints[0].ends_with("/launcher/latest.json"));
  EXPECT_EQ(context.icon.rgba.size(), 32u * 32u * 4u);
  EXPECT_NE(context.find_file("/index.html"), nullptr);
  EXPECT_TRUE(std::is_sorted(context.files.begin(), context.files.end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));
}

// The embedded page is the page build's output: the document, one script, one stylesheet and the
// two fonts, each stored within its byte budget (Brotli bytes as compiled into the program).
TEST(Context, EmbedsThePageWithinItsBudget) {
  // One expected kind of page file. A budget of 0 means no limit, and found counts the files that
  // matched this part.
  struct Part {
    std::string_view prefix, suffix, mime;
    std::size_t budget;  // 0: none
    int found = 0;
  };
  Part parts[] = {
      {"/index.html", "", "text/html", 0},
      {"/assets/index-", ".js", "text/javascript", 90821},
      {"/assets/index-", ".css", "text/css", 7612},
      {"/assets/eb-garamond-", ".woff2", "font/woff2", 44340},
      {"/assets/montserrat-", ".woff2", "font/woff2", 37960},
  };
  desktop::Context context = app::make_context();
  for (const desktop::EmbeddedFile& file : context.files) {
    // The first matching part wins, and the suffix tells the script from the stylesheet since they
    // share a prefix. Hashed names must be longer than prefix plus suffix: "/assets/index-.js" has
    // 17 characters, exactly 14 + 3, and is rejected, while "/assets/index-a1.js" has 19 and
    // matches.
    auto part = std::ranges::find_if(parts, [&](const Part& p) {
      return file.path.starts_with(p.prefix) && file.path.ends_with(p.suffix) &&
             (p.suffix.empty() ? file.path == p.prefix : file.path.size() > p.prefix.size() + p.suffix.size());
    });
    // Any file no part claims fails at once, so a new asset has to be added to the table.
    ASSERT_NE(part, std::end(parts)) << "unexpected page file " << file.path;
    part->found += 1;
    EXPECT_EQ(file.mime, part->mime) << file.path;
    // The path is a string_view with no terminating null, so it is printed with an explicit length
    // through %.*s.
    std::printf("%-40.*s %7zu bytes stored", static_cast<int>(file.path.size()), file.path.data(), file.brotli.size());
    if (part->budget) {
      std::printf(" (budget %zu)", part->budget);
      EXPECT_LE(file.brotli.size(), part->budget) << file.path << " is over its budget";
    }
    std::printf("\n");
  }
  // Two hashed scripts, or a missing font, both fail here.
  for (const Part& part : parts) EXPECT_EQ(part.found, 1) << part.prefix << "*" << part.suffix;
}

}  // namespace

#include "app/context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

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

}  // namespace
